// Threads, window classes, windows, per-thread message queues and the pump, in one include.
#pragma once

#include "platform/msg/pump.h"
#include "platform/msg/thread.h"
#include "platform/msg/types.h"
#include "platform/msg/window.h"
#include "platform/msg/window_class.h"
