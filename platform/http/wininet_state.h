// Internal: the process-wide connected state of the WinInet surface.
#pragma once

namespace orvo::wininet::detail {

// Set through INTERNET_OPTION_CONNECTED_STATE; the connectivity answers follow it.
bool Offline();
void SetOffline(bool offline);

}  // namespace orvo::wininet::detail
