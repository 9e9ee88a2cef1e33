#pragma once
// The window's road on the fake clock: an order started as the setup form's OK starts it, and
// time that passes as the wake timer serves it, so that a test can say "13 s later" in one line.

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/fake_platform.h"

// The order the setup form hands over, started on the window's road with its preparing window
// and the main window disabled, as RunSetup leaves them.
inline bool StartWindowOrder(const char* mac, const char* newIp, const char* userName = "admin",
                             const char* password = "secret") {
    std::snprintf(g_state.targetMac, sizeof g_state.targetMac, "%s", mac);
    std::snprintf(g_state.newIp, sizeof g_state.newIp, "%s", newIp);
    std::snprintf(g_state.userName, sizeof g_state.userName, "%s", userName);
    std::snprintf(g_state.password, sizeof g_state.password, "%s", password);
    std::snprintf(g_state.credentialToken, sizeof g_state.credentialToken, "%s",
                  BuildCredentialToken(userName, password).c_str());
    std::snprintf(g_state.subnetMask, sizeof g_state.subnetMask, "%s", "0.0.0.0");
    std::snprintf(g_state.router, sizeof g_state.router, "%s", "0.0.0.0");
    EnableUiWindow(Fake().mainWindow, false);
    const bool started = StartSingleExchange(Fake().mainWindow);
    if (started) KeepProgressWindow(OpenProgressWindow(Fake().mainWindow, ProgressKind::Preparing));
    return started;
}

// `milliseconds` pass on the fake clock; each wake that falls within them is served as the
// window's wake timer serves it, at its own moment.
inline void Elapse(long milliseconds) {
    long left = milliseconds;
    for (int wakes = 0; wakes < 10000; ++wakes) {
        const ExchangeClock wait = WindowRoad().WaitBeforeWake();
        if (wait > left) {
            Fake().tick += static_cast<std::uint32_t>(left);
            return;
        }
        Fake().tick += static_cast<std::uint32_t>(wait);
        left -= static_cast<long>(wait);
        OnWakeTimerExpired(Fake().mainWindow);
    }
}

// The same for a road of its own (the batch's and the command line's), served as their loops
// serve it.
inline void ElapseOn(ExchangeRoad& road, long milliseconds) {
    long left = milliseconds;
    for (int wakes = 0; wakes < 10000; ++wakes) {
        const ExchangeClock wait = road.WaitBeforeWake();
        if (wait > left) {
            Fake().tick += static_cast<std::uint32_t>(left);
            return;
        }
        Fake().tick += static_cast<std::uint32_t>(wait);
        left -= static_cast<long>(wait);
        road.Serve();
    }
}
