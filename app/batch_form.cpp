#include "app/batch_form.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batch_form_test_seam.h"
#include "app/device_list.h"
#include "platform/net.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/batch_plan.h"
#include "setup/settings_file.h"
#include "setup/setup_form.h"

namespace {

// The rows of the open form, in the order they were added.
std::vector<ListedDevice> formRows;

// The first address and the user name of the last batch of this run, for the next form; the
// password is never kept.
std::string lastFirstAddress;
std::string lastUserName;

// What the address column shows of a camera: its address, and for one not heard lately the
// local time of its last datagram ("not heard since HH:MM").
std::string AddressCell(const ListedDevice& device, bool notHeardLately) {
    if (!notHeardLately) return device.address;
    // At most two digits each, so that the time always fits its buffer whole.
    char time[8] = {};
    std::snprintf(time, sizeof time, "%02d:%02d", device.heardAt.hour % 100,
                  device.heardAt.minute % 100);
    char format[128] = {};
    LoadUiString(
        device.address.empty() ? IDS_FORM_NOT_HEARD_SINCE : IDS_FORM_ADDRESS_NOT_HEARD_SINCE,
        format, sizeof format);
    char text[160] = {};
    if (device.address.empty())
        std::snprintf(text, sizeof text, format, time);
    else
        std::snprintf(text, sizeof text, format, device.address.c_str(), time);
    return text;
}

std::vector<ListedDevice> CheckedCameras(WindowRef dialog) {
    std::vector<ListedDevice> checked;
    for (std::size_t row = 0; row < formRows.size(); ++row)
        if (IsCheckListRowChecked(dialog, IDC_BATCH_LIST, static_cast<int>(row)))
            checked.push_back(formRows[row]);
    return checked;
}

// How many of `cameras` the first address's subnet holds, before anything is sent.
int CamerasThatFit(const char* firstAddress, int cameras) {
    char mask[kTextSize] = {};
    ReadSubnetMask(mask);
    std::vector<InterfaceAddress> own(kMaxInterfaceAddresses);
    int count = ListInterfaceAddresses(own.data(), static_cast<int>(own.size()));
    if (count < 0) count = 0;
    own.resize(static_cast<std::size_t>(count));
    const PcAddressTest isOwn = [&own](const std::uint8_t* address) {
        for (const InterfaceAddress& entry : own)
            if (std::memcmp(entry.address, address, 4) == 0) return true;
        return false;
    };
    const AddressPlan plan = PlanAddressesUnchecked({firstAddress, mask, isOwn}, cameras);
    return plan.refusal == PlanRefusal::None ? cameras : plan.fit;
}

}  // namespace

bool NotHeardLately(std::uint32_t heardTick, std::uint32_t now) {
    return static_cast<std::uint32_t>(now - heardTick) > kNotHeardLatelyMs;
}

void BatchDialogInit(WindowRef dialog) {
    formRows = DevicesToSetUp();
    // After "Set Up the Failed Again" only the cameras that failed are checked, those not heard
    // lately among them: the user asked for them. Otherwise every camera heard lately.
    const std::vector<std::string> retry = TakeRetryCameras();
    const std::uint32_t now = TickCount();
    for (const ListedDevice& device : formRows) {
        const bool silent = NotHeardLately(device.heardTick, now);
        const bool checked = retry.empty()
                                 ? !silent
                                 : std::find(retry.begin(), retry.end(), device.mac) != retry.end();
        AddCheckListRow(dialog, IDC_BATCH_LIST, device.mac.c_str(),
                        AddressCell(device, silent).c_str(), checked, silent);
    }
    if (!lastFirstAddress.empty())
        WriteControlText(dialog, IDC_BATCH_FIRST, lastFirstAddress.c_str());
    if (!lastUserName.empty()) WriteControlText(dialog, IDC_BATCH_USER, lastUserName.c_str());
    FocusControl(dialog, IDC_BATCH_FIRST);
    UpdateBatchOkButton(dialog);
}

void BatchDialogCheckAll(WindowRef dialog, bool checked) {
    for (std::size_t row = 0; row < formRows.size(); ++row)
        SetCheckListRowChecked(dialog, IDC_BATCH_LIST, static_cast<int>(row), checked);
    UpdateBatchOkButton(dialog);
}

void ForgetLastBatchFields() {
    lastFirstAddress.clear();
    lastUserName.clear();
}

void BatchDialogOk(WindowRef dialog) {
    const std::vector<ListedDevice> checked = CheckedCameras(dialog);
    if (checked.empty()) return;
    if (CheckLastOctetOf(dialog, IDC_BATCH_FIRST) != 0) return;
    if (CheckCredentialLengthOf(dialog, IDC_BATCH_USER, IDC_BATCH_PASSWORD) != 0) return;

    char first[kTextSize] = {};
    ReadControlText(dialog, IDC_BATCH_FIRST, first, kFieldReadCount);
    const int wanted = static_cast<int>(checked.size());
    const int fit = CamerasThatFit(first, wanted);
    if (fit < wanted) {
        char format[512] = {};
        LoadUiString(IDS_BATCH_TOO_MANY, format, sizeof format);
        char text[512] = {};
        std::snprintf(text, sizeof text, format, wanted, first, fit);
        ShowMessage(dialog, text, MessageKind::Warning);
        return;
    }

    char userName[kTextSize] = {};
    char password[kTextSize] = {};
    ReadControlText(dialog, IDC_BATCH_USER, userName, kFieldReadCount);
    ReadControlText(dialog, IDC_BATCH_PASSWORD, password, kFieldReadCount);
    BatchOrder order{checked, first, userName, password};
    WipeText(password, sizeof password);
    TakeBatchOrder(order);
    lastFirstAddress = first;
    lastUserName = userName;
    formRows.clear();
    EndBatchDialog(dialog, 1);
}

void BatchDialogCancel(WindowRef dialog) {
    formRows.clear();
    EndBatchDialog(dialog, 2);
}

void UpdateBatchOkButton(WindowRef dialog) {
    bool anyChecked = false;
    for (std::size_t row = 0; row < formRows.size() && !anyChecked; ++row)
        anyChecked = IsCheckListRowChecked(dialog, IDC_BATCH_LIST, static_cast<int>(row));
    EnableControl(
        dialog, IDC_OK_BUTTON,
        anyChecked && FieldsAllowOk(dialog, IDC_BATCH_FIRST, IDC_BATCH_USER, IDC_BATCH_PASSWORD));
}
