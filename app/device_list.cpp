#include "app/device_list.h"

#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "protocol/provisioning_state.h"
#include "res/resource.h"

namespace {

constexpr int kCellSize = 80;

// One device re-addressed in this run. The chain keeps the order of addition.
struct ChangedDeviceEntry {
    char macText[kRegistryMacSize];
    ChangedDeviceEntry* next;
};

ChangedDeviceEntry* registryHead = nullptr;

// Where each listed device was heard last. Looked up by the MAC text as it comes, without a copy.
std::map<std::string, int, std::less<>> heardOn;

}  // namespace

int UpsertDevice(WindowRef mainWindow, const char* mac, const char* address) {
    const char* shown = std::strcmp(address, "0.0.0.0") == 0 ? "" : address;
    const int row = FindDeviceRow(mainWindow, mac);
    if (row >= 0) {
        SetDeviceRowAddress(mainWindow, row, shown);
    } else {
        const int placed = InsertDeviceRow(mainWindow, mac);
        SetDeviceRowAddress(mainWindow, placed, shown);
    }
    return 0;
}

int UpdateSelection(WindowRef mainWindow) {
    // The list answers for the focused row itself: a walk over the rows would make every
    // notification cost as much as the list is long.
    const int focused = FocusedDeviceRow(mainWindow);
    if (focused < 0) {
        EnableControl(mainWindow, IDC_SETUP_ADDRESS, false);
        EnableControl(mainWindow, IDC_OPEN_TEST_PAGE, false);
        return 1;
    }

    EnableControl(mainWindow, IDC_SETUP_ADDRESS, true);
    SetButtonDefaultStyle(mainWindow, IDC_CANCEL_BUTTON, false);
    SetButtonDefaultStyle(mainWindow, IDC_SETUP_ADDRESS, true);
    SetDefaultButtonId(mainWindow, IDC_SETUP_ADDRESS);

    char mac[kCellSize] = {};
    char address[kCellSize] = {};
    ReadDeviceCell(mainWindow, focused, 0, mac, sizeof mac);
    ReadDeviceCell(mainWindow, focused, 1, address, sizeof address);
    SelectDevice(g_state, mac, address, DeviceInterfaceOf(mac));

    EnableControl(mainWindow, IDC_OPEN_TEST_PAGE, g_state.selectedIp[0] != '\0');
    return 1;
}

void NoteDeviceInterface(const char* mac, int interfaceIndex) {
    const auto found = heardOn.find(std::string_view(mac));
    if (found == heardOn.end())
        heardOn.emplace(mac, interfaceIndex);
    else if (found->second != interfaceIndex)
        found->second = interfaceIndex;
    else
        return;
    if (std::strcmp(mac, g_state.selectedMac) == 0) MoveSelectedDevice(g_state, interfaceIndex);
}

int DeviceInterfaceOf(const char* mac) {
    const auto found = heardOn.find(std::string_view(mac));
    return found == heardOn.end() ? 0 : found->second;
}

void ForgetDeviceInterfaces() {
    heardOn.clear();
}

int RememberChangedDevice(const char* mac) {
    // A MAC text that does not fit the entry's 40-byte field is not stored cut: a cut text
    // could match another device. Such texts need a hardware address of more than 13 bytes.
    if (std::strlen(mac) >= kRegistryMacSize) return -1;
    auto* entry = new (std::nothrow) ChangedDeviceEntry{};
    if (!entry) return -1;
    std::memcpy(entry->macText, mac, std::strlen(mac));
    entry->next = nullptr;
    if (!registryHead) {
        registryHead = entry;
    } else {
        ChangedDeviceEntry* tail = registryHead;
        while (tail->next) tail = tail->next;
        tail->next = entry;
    }
    return 0;
}

int IsChangedDevice(const char* mac) {
    for (const ChangedDeviceEntry* entry = registryHead; entry; entry = entry->next)
        if (std::strcmp(entry->macText, mac) == 0) return 1;
    return 0;
}

int ReleaseChangedDevices() {
    ChangedDeviceEntry* entry = registryHead;
    while (entry) {
        ChangedDeviceEntry* next = entry->next;
        delete entry;
        entry = next;
    }
    registryHead = nullptr;
    return 0;
}
