#pragma once
// The tool's loop over its real server socket, with the recording window side in place of a
// front end: what the socket and fault tests drive the program with, and read its list back by.

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"

// Hands every datagram that reaches the server socket to the program, as the front end's
// socket notifier would, and fires the wake timer whenever the road's next deadline has come, as
// the front end's timer would, until `done` holds or `limit` passes. False when the limit passed
// or the program closed its socket first.
inline bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    WindowRef main = Fake().mainWindow;
    // `done` is asked once a turn: it may take what it waits for (a posted command).
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end || ServerSocket() == kNoSocket) return false;
        if (WindowRoad().WaitBeforeWake() == 0) {
            OnWakeTimerExpired(main);
            continue;
        }
        // The socket is watched no longer than the road may wait.
        const ExchangeClock wait = WindowRoad().WaitBeforeWake();
        const int timeout = wait < 50 ? static_cast<int>(wait) : 50;
        pollfd p{static_cast<int>(ServerSocket()), POLLIN, 0};
        if (poll(&p, 1, timeout) == 1) OnServerSocketEvent(main, kSocketReadEvent);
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

// The setup form's OK for the device `mac`, as RunSetup carries it out once the form has taken
// the order: the new address, user "admin" with `password`, the mask and router to hand out (""
// for none), the camera's exchange started on the window's road, the main window off, the
// preparing window open and the wake timer armed for the reply time. False when the exchange did
// not start or the timer could not be armed.
inline bool ConfirmSetup(const std::string& mac, const std::string& newIp,
                         const std::string& password = "secret",
                         const std::string& subnetMask = "255.255.255.0",
                         const std::string& router = "0.0.0.0") {
    WindowRef main = Fake().mainWindow;
    SetStateField(g_state.selectedMac, mac);
    TakeOrder(g_state, {mac.c_str(), newIp.c_str(), "admin", password.c_str(), subnetMask.c_str(),
                        router.c_str()});
    EnableUiWindow(main, false);
    if (!StartSingleExchange(main) || ServerSocket() == kNoSocket) return false;
    KeepProgressWindow(OpenProgressWindow(main, ProgressKind::Preparing));
    return Fake().timerArmed;
}

// The progress window's label as the exchange last wrote it ("" when none is open).
inline std::string ProgressLabel() {
    if (ProgressWindow() == nullptr) return {};
    return FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL];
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

// The setup's camera has been offered its address and its exchange still runs: the progress
// window shows the offer's label or, after the first pause, the verifying one.
inline bool SingleCameraOffered() {
    if (!SingleExchangeRunning()) return false;
    const std::string label = ProgressLabel();
    return label == UiText(IDS_SETTING_ADDRESS) || label == UiText(IDS_VERIFYING);
}

// The reply time runs out for the setup's camera as 60 s of waiting would end it: the road's
// clock moves on by the reply time, and the pauses still running end with it. False when no
// exchange waited for a deadline, or it did not end.
inline bool ExpireSingleExchange() {
    if (!ExpireReplyTimeNow(Fake().mainWindow)) return false;
    return ServeUntil([] { return !SingleExchangeRunning(); }, std::chrono::seconds(1));
}
