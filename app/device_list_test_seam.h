#pragma once
// Test seam: when a listed device was heard last, set by a test that cannot wait for the clock
// (the Qt GUI tests, on the real tick count). The product never includes this header outside
// app/device_list.cpp.

#include <cstdint>

#include "platform/system.h"

// The device listed under `mac` counts as heard last at `tick`, local time `at`; a device not
// listed is left alone.
void NoteDeviceHeardAt(const char* mac, std::uint32_t tick, const LocalTime& at);
