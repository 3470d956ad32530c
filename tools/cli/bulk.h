// `orvo bulk`: a whole Large Merchant Services job (run), taking over a job (status, download,
// abort), and the outcomes of a responses file (summary). The commands are added by
// AddBulkCommands (command.h); what is here is shared with the tests of the progress line.
#pragma once

#include <string>
#include <string_view>

namespace orvo::cli {

// `line` cut to fit a terminal row of `columns` (the cursor's column left free, so that the row
// never wraps), in characters of UTF-8 text; a cut line ends with "...".
std::string FitColumns(std::string_view line, size_t columns);

}  // namespace orvo::cli
