// Windows and window messages.
//
// A window is a handle bound to the thread that created it; it is never shown. Messages posted
// to it, from any thread, wait in that thread's queue until the thread takes them (PeekMessage,
// or the pump in pump.h) and dispatches them, which runs the class's procedure on that thread.
// Each thread has one queue, created on its first use; when a thread ends, its windows are
// destroyed and its queue closed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <orvo/platform/msg/types.h>

namespace orvo::msg {

// Creates a window of a registered class owned by the calling thread; kNoWindow when the class is
// not registered.
WindowHandle CreateWindow(std::string_view class_name);

// Destroys a window, from any thread; false when there is no such window. Its pending messages are
// dropped and later posts fail. Called from another thread than the owner, it returns only when a
// procedure call for the window running on the owner thread has returned, so that afterwards no
// call of the procedure for this window runs or starts (the owner's procedure must then not wait
// for the destroying thread). From the owner thread, even inside the procedure, it returns at once.
bool DestroyWindow(WindowHandle window);

// Whether the window exists.
bool IsWindow(WindowHandle window);

// The owner thread's id, 0 when there is no such window.
ThreadId WindowThreadId(WindowHandle window);

// Queues a message for the window, from any thread, behind the messages already waiting in the
// owner's queue. False for kNoWindow and for a destroyed window.
bool PostMessage(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

enum class PeekMode { kNoRemove, kRemove };

// The first message in the CALLING thread's queue that matches the filters, taken out of the queue
// with kRemove. window kNoWindow matches any window of this thread, another window only itself;
// min = max = 0 matches any number, otherwise min <= number <= max. Non-matching messages stay,
// in their order.
std::optional<Message> PeekMessage(WindowHandle window, std::uint32_t min, std::uint32_t max,
                                   PeekMode mode);

// Calls the window's procedure with the message in the calling thread and returns its result;
// an exception from the procedure passes through. A message of a window destroyed meanwhile is
// dropped (result 0). A window of another thread raises orvo::EArgumentError.
LResult DispatchMessage(const Message& message);

// Default processing for messages a procedure does not handle: nothing, result 0.
LResult DefWindowProc(WindowHandle window, std::uint32_t message, WParam wparam, LParam lparam);

}  // namespace orvo::msg
