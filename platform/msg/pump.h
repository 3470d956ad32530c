// The message pump: how an application delivers the messages posted to its thread's windows.
//
// Messages wait in the queue of the thread that owns their window until that thread runs the
// pump. An application has three ways to do so:
//
// 1. A thread with no event loop of its own calls WaitAndProcessMessages in a loop:
//
//      while (running) orvo::msg::WaitAndProcessMessages(100);
//
// 2. A thread with its own loop calls ProcessMessages at convenient points.
//
// 3. A foreign event loop watches the thread's wake-up descriptor. It is an eventfd that is
//    readable exactly while messages wait in the queue (level-triggered): when it becomes
//    readable, call ProcessMessages on the same thread. Do not read from the descriptor and do
//    not close it; the queue resets it when it empties and closes it when the thread ends.
//    ProcessMessages takes only the messages that waited when it began, so a procedure that
//    posts again cannot hold the loop; the descriptor then stays readable and the loop calls
//    again. With Qt, on the GUI thread:
//
//      auto* notifier = new QSocketNotifier(orvo::msg::WakeHandle(), QSocketNotifier::Read, app);
//      QObject::connect(notifier, &QSocketNotifier::activated,
//                       [] { orvo::msg::ProcessMessages(); });
//
//    With poll or epoll, add the descriptor for POLLIN/EPOLLIN (level-triggered) and call
//    ProcessMessages when it is reported.
//
// Every function here works on the calling thread's queue and creates it on first use.
#pragma once

#include <cstddef>
#include <cstdint>

#include <orvo/platform/msg/types.h>

namespace orvo::msg {

// Takes and dispatches, in order, the messages that were waiting when it began; returns how many
// reached a window procedure. An exception from a procedure passes through; the messages behind
// it stay queued.
std::size_t ProcessMessages();

// Waits up to timeout_ms until a message waits; false at the time-out. Takes nothing.
bool WaitForMessage(std::uint32_t timeout_ms);

// WaitForMessage, then ProcessMessages; 0 at the time-out.
std::size_t WaitAndProcessMessages(std::uint32_t timeout_ms);

// Messages waiting in the calling thread's queue.
std::size_t PendingMessageCount();

// The calling thread's wake-up eventfd (see above); -1 when the system refuses one.
int WakeHandle();

}  // namespace orvo::msg
