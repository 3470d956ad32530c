// The texts of the WinHTTP error numbers.
#include <orvo/platform/http/winhttp.h>

namespace orvo::winhttp {
namespace {

// Turns an error number into an English message: numbers in the WinHTTP range are looked up in a
// constant table, and the rest are passed to the system's error texts.
struct Row {
  uint32_t code;
  const char* text;
};

// A row with a code above 12184 would never be found unless the range test in ErrorText is widened
// too.
constexpr Row kTexts[] = {
    {12001, "Out of handles."},
    {12002, "Time out."},
    {12004, "Internal error."},
    {12005, "Invalid URL."},
    {12006, "Unrecognized Scheme."},
    {12007, "Name not resolved."},
    {12009, "Invalid option."},
    {12011, "Option not settable."},
    {12012, "Shutdown."},
    {12015, "Login failure."},
    {12017, "Operation cancelled."},
    {12018, "Incorrect handle type."},
    {12019, "Incorrect handle state."},
    {12029, "Can not connect."},
    {12030, "Connection error."},
    {12032, "Resend request."},
    {12037, "Secure Cert Date Invalid."},
    {12038, "Secure Cert CN Invalid."},
    {12044, "Client auth cert needed."},
    {12045, "Secure Invalid CA."},
    {12057, "Secure Cert Rev Failed."},
    {12100, "Can not call before open."},
    {12101, "Can not call before send."},
    {12102, "Can not call after send."},
    {12103, "Can not call after open."},
    {12150, "Header not found."},
    {12152, "Invalid Server Response."},
    {12154, "Invalid query request."},
    {12155, "Header already exists."},
    {12156, "Redirect failed."},
    {12157, "Secure Channel Error."},
    {12166, "Bad auto proxy script."},
    {12167, "Unable to download Script."},
    {12169, "Secure Invalid Cert."},
    {12170, "Secure Cert Revoked."},
    {12172, "Not initialized."},
    {12175, "Secure Failure."},
    {12178, "Auto proxy service error."},
    {12179, "Secure Cert Wrong Usage."},
    {12180, "Auto Detection Failed."},
    {12181, "Header Count Exceeded."},
    {12182, "Header Size Overflow."},
    {12183, "Chunked Encoding Header Size Overflow."},
    {12184, "Response Drain Overflow."},
};

// Adding or removing a row breaks the build until this count is changed; duplicate codes are not
// detected.
static_assert(std::size(kTexts) == 44);

}  // namespace

std::string ErrorText(uint32_t code) {
  // Both bounds are inside the table's range: 12184 is still looked up, while 5 or 12185 goes to
  // SystemErrorText.
  if (code < 12000 || code > 12184) return http::SystemErrorText(code);
  // The first match wins, so row order matters only for duplicate codes.
  for (const Row& row : kTexts)
    if (row.code == code) return row.text;
  // Reached for gaps in the table, such as 12000 or 12003.
  return "Unspecified error.";
}

}  // namespace orvo::winhttp
