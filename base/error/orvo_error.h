// The error record of a call and the one table of entries it is filled from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// The error classes, the values of TORVOError::EType.
inline constexpr uint16_t etNone = 0;          // no error
inline constexpr uint16_t etWarning = 1;       // a warning of the service; the call succeeded
inline constexpr uint16_t etServiceError = 2;  // an error reported by the service
inline constexpr uint16_t etHTTPError = 3;     // an HTTP or transport failure
inline constexpr uint16_t etXMLError = 4;      // building the request or reading the answer failed
inline constexpr uint16_t etAborted = 5;       // the call was aborted
inline constexpr uint16_t etOtherError = 6;    // other failures: no request or response, invalid session, ...

// Outcome of a call: the class of the entry that filled it, a code text and a message.
// `EAttempts` holds one line per HTTP attempt of a call that made more than one, or whose one
// attempt failed: what it ended with and what followed ("attempt 1: HTTP 503; a pause of 420 ms").
// The lines name no credentials; setORVOError leaves them alone, a new call empties them.
struct TORVOError {
  uint16_t EType = 0;
  std::string ECode = "0";
  std::string EStr;
  std::vector<std::string> EAttempts;
  bool operator==(const TORVOError&) const = default;
};

// Fills `err` from entry `index` (0..13): the entry's class; `code` when not empty, else the
// entry's code; the entry's message, followed by " : " and `detail` when the detail is not
// blank. True exactly for entry 0. An index outside the table raises EArgumentError.
bool setORVOError(TORVOError& err, int index, std::string_view detail = {}, std::string_view code = {});

// The message of the exception raised for an unusable transport class name.
const std::string& InvalidHTTPLayerClassText();

// Loads and releases the localisable message texts (done by the base unit).
void LoadErrorTexts();
void ReleaseErrorTexts();

}  // namespace orvo
