#pragma once
// The tool's loop over its real server socket, with the recording window side in place of a
// front end: what the socket and fault tests drive the program with, and read its list back by.

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "tests/fake/fake_platform.h"

// Hands every datagram that reaches the server socket to the program, as the front end's
// socket notifier would, until `done` holds or `limit` passes. False when the limit passed or
// the program closed its socket first.
inline bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end || ServerSocket() == kNoSocket) return false;
        pollfd p{static_cast<int>(ServerSocket()), POLLIN, 0};
        if (poll(&p, 1, 50) == 1) OnServerSocketEvent(Fake().mainWindow, kSocketReadEvent);
    }
    return true;
}

// Serves for `span`, whatever arrives.
inline void ServeFor(std::chrono::milliseconds span) {
    ServeUntil([] { return false; }, span);
}

// The address column of the device's row, or "(not listed)".
inline std::string RowAddress(const std::string& mac) {
    for (const FakeRow& row : Fake().rows)
        if (row.mac == mac) return row.address;
    return "(not listed)";
}

// How many rows the device has (one at most, if the list is right).
inline int RowCount(const std::string& mac) {
    int n = 0;
    for (const FakeRow& row : Fake().rows) n += row.mac == mac ? 1 : 0;
    return n;
}
