// Debug output of the library: off until an application installs a hook.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvo {

using DebugHook = std::function<void(std::string_view line)>;

// Installs (or, with an empty function, removes) the receiver of debug lines.
void SetDebugHook(DebugHook hook);
// Sends one line to the hook, control characters escaped as \xHH. Does nothing without a hook.
void DebugOutput(std::string_view line);
// The escaping DebugOutput applies.
std::string EscapeControlChars(std::string_view text);

}  // namespace orvo
