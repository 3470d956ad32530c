// Window classes: a process-wide registry of class names and their window procedures.
#pragma once

#include <string_view>

#include <orvo/platform/msg/types.h>

namespace orvo::msg {

enum class RegisterClassResult {
  kRegistered,         // the class is new
  kAlreadyRegistered,  // the name was registered with this same procedure; nothing changed
  kNameTaken,          // the name is registered with another procedure; nothing changed
};

// Registers a class. An empty name or a null procedure raises orvo::EArgumentError.
RegisterClassResult RegisterWindowClass(std::string_view name, WindowProc proc);

// The procedure of a registered class, nullptr when the name is not registered.
WindowProc LookupWindowClass(std::string_view name);

// Removes a class. False when the name is not registered or windows of the class still exist
// (a window keeps its class until it is destroyed).
bool UnregisterWindowClass(std::string_view name);

}  // namespace orvo::msg
