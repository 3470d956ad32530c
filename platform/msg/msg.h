// Threads, window classes, windows, per-thread message queues and the pump, in one include.
#pragma once

#include <orvo/platform/msg/pump.h>
#include <orvo/platform/msg/thread.h>
#include <orvo/platform/msg/types.h>
#include <orvo/platform/msg/window.h>
#include <orvo/platform/msg/window_class.h>
