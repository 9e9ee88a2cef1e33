#pragma once
// The tool's loop over its real server socket, with the recording window side in place of a
// front end: what the socket and fault tests drive the program with, and read its list back by.

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "app/provisioning.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/setup_form.h"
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

// One field of the provisioning state, as the setup form fills it: the text, cut to the field,
// and nothing behind it.
inline void SetStateField(char (&field)[kTextSize], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text.c_str(), sizeof field - 1);
}

// The setup form's OK for the device `mac`, as it leaves the state: the new address, user
// "admin" with `password` and its token, the mask and router to hand out ("" for none), the
// provisioning pending, the main window off and the reply timer running. False when the timer
// could not be armed.
inline bool ConfirmSetup(const std::string& mac, const std::string& newIp,
                         const std::string& password = "secret",
                         const std::string& subnetMask = "255.255.255.0",
                         const std::string& router = "0.0.0.0") {
    WindowRef main = Fake().mainWindow;
    SetStateField(g_state.selectedMac, mac);
    SetStateField(g_state.targetMac, mac);
    SetStateField(g_state.newIp, newIp);
    SetStateField(g_state.userName, "admin");
    SetStateField(g_state.password, password);
    SetStateField(g_state.credentialToken, BuildCredentialToken("admin", password.c_str()));
    SetStateField(g_state.subnetMask, subnetMask);
    SetStateField(g_state.router, router);
    KeepProgressWindow(OpenProgressWindow(main, ProgressKind::Preparing));
    EnableUiWindow(main, false);
    if (!ArmWakeTimer(main, REPLY_TIMER_MS)) return false;
    g_state.awaitingDiscover = 1;
    return true;
}

// The text of string `id`, as a box shows it.
inline std::string UiText(int id) {
    char text[256] = {};
    LoadUiString(id, text, sizeof text);
    return text;
}

// The advice box after a time-out that names `address` as the other server.
inline std::string AdviceNaming(const std::string& address) {
    char advice[256] = {};
    std::snprintf(advice, sizeof advice, UiText(IDS_OTHER_SERVER).c_str(), address.c_str());
    return advice;
}
