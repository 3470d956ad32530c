/*
 * Checks setORVOError row by row: which type, code and text each index puts into the record, how a
 * detail and a code passed by the caller change them, and that an index outside the table raises.
 */
#include <gtest/gtest.h>

#include <orvo/base/error/orvo_error.h>
#include <orvo/platform/rtl/exceptions.h>

namespace orvo {
namespace {

// `detail` and `code` are the arguments passed in. An empty code selects the table's own, while a
// single blank counts as given. A detail of only white space adds nothing, but any other is
// appended untrimmed after " : ".
struct ErrorCase {
  int index;
  const char* detail;
  const char* code;
  uint16_t type;
  const char* wantCode;
  const char* wantText;
};

// Applications compare EType with these names; the numbers are the interface.
static_assert(etNone == 0 && etWarning == 1 && etServiceError == 2 && etHTTPError == 3 && etXMLError == 4 &&
              etAborted == 5 && etOtherError == 6);

TEST(ErrorTable, EntriesFillTheRecord) {
  const ErrorCase cases[] = {
      {0, "", "", 0, "0", ""},
      {1, "   ", "", 5, "1", "Operation Aborted"},
      {2, "", "", 6, "1", "eBay.Response is NIL"},
      {3, "", "", 6, "2", "eBay.SRequest is NIL"},
      {4, "", "", 4, "2", "XML Parsing Error"},
      {13, "", "", 4, "1", "XML Parsing Error"},
      {7, "HTTP Response Code", "500", 3, "500", "HTTP Error : HTTP Response Code"},
      {12, "AddItem", "", 2, "2", "Call not supported by server : AddItem"},
      {6, "\t\r\n ", " ", 3, " ", "HTTP Layer Error"},
      {5, "  spaced  ", "", 2, "1", "EBAY Error :   spaced  "},
      {8, "w", "21917", 1, "21917", "EBAY Warning : w"},
      {9, "", "", 6, "3", "EBAY Session is NOT valid"},
      {10, "", "", 6, "5", "EPS Error"},
      {11, "/tmp/x.jpg", "", 6, "6", "File not found : /tmp/x.jpg"},
  };
  for (const auto& c : cases) {
    TORVOError e;
    // Old text must be replaced, even by index 0, which leaves it empty and alone returns true.
    e.EStr = "previous text";
    bool ok = setORVOError(e, c.index, c.detail, c.code);
    EXPECT_EQ(ok, c.index == 0) << c.index;
    EXPECT_EQ(e.EType, c.type) << c.index;
    EXPECT_EQ(e.ECode, c.wantCode) << c.index;
    EXPECT_EQ(e.EStr, c.wantText) << c.index;
  }
}

TEST(ErrorTable, IndexOutsideTheTableRaises) {
  TORVOError e;
  // Valid indexes run from 0 to 13, so these are the nearest ones outside.
  EXPECT_THROW(setORVOError(e, 14), EArgumentError);
  EXPECT_THROW(setORVOError(e, -1), EArgumentError);
}

}  // namespace
}  // namespace orvo
