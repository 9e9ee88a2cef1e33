#pragma once
// Test seam: brings the program back to the state of its start between tests, through the
// product's own ways out. A program runs once; a test binary runs it many times.

#include <cstring>

#include "app/batch.h"
#include "app/batch_form_test_seam.h"
#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "protocol/provisioning_state.h"
#include "setup/settings_file.h"

inline void ResetProgramState() {
    CloseServerSocket();
    // The road outlives a program's run: the last test's exchanges go with it.
    ForgetSingleExchange();
    ReleaseBatch();
    WindowRoad().ForgetAll();
    ReleaseChangedDevices();
    ForgetListedDevices();
    ReleaseBatch();
    ForgetLastBatchFields();
    g_state = ProvisioningState{};
    KeepProgressWindow(nullptr);
    std::memset(g_programPath, 0, sizeof g_programPath);
    UsePacketLogFile("");
    UseSettingsFile("", "");
}
