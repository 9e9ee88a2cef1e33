#pragma once
// The batch setup driven through the real sockets with the recording window side: the batch
// form filled in and confirmed as the user does, for the socket tests and the batch benchmark.

#include <string>

#include "app/batch_form.h"
#include "res/resource.h"
#include "tests/fake/fake_platform.h"

// The batch form, when it next opens, keeps every listed camera checked, takes `first` as the
// first address, user "admin" and `password`, and closes with OK (or stays open with its box,
// which the fake records).
inline void ConfirmBatchForm(const std::string& first, const std::string& password = "secret") {
    Fake().batchScript = [first, password](WindowRef dialog) {
        FakeWindow& form = FakeWindowOf(dialog);
        form.texts[IDC_BATCH_FIRST] = first;
        form.texts[IDC_BATCH_USER] = "admin";
        form.texts[IDC_BATCH_PASSWORD] = password;
        UpdateBatchOkButton(dialog);
        BatchDialogOk(dialog);
    };
}

// The address `lastPart` of the test network's subnet (that of TORVA_TOOL_ADDR).
inline std::string SubnetAddress(const std::string& toolAddress, int lastPart) {
    return toolAddress.substr(0, toolAddress.rfind('.') + 1) + std::to_string(lastPart);
}
