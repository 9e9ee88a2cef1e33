#include "app/device_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "app/device_list_test_seam.h"
#include "app/device_row_index.h"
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

// What the list shows of each device, and where it was heard last. Looked up by the MAC text as
// it comes, without a copy.
struct ListedEntry {
    std::string address;     // as its row shows it ("" for 0.0.0.0)
    int interfaceIndex = 0;  // 0: unknown
    std::uint32_t heardTick = 0;
    LocalTime heardAt{};
    std::string relay;  // the relay agent it was heard through last ("": on the PC's link)
};
std::map<std::string, ListedEntry, std::less<>> listed;
// How many listed devices are not in the registry, and whether "Set Up Several..." is enabled.
int notYetChanged = 0;
bool batchButtonEnabled = false;

ListedEntry& ListedEntryOf(const char* mac) {
    const auto found = listed.find(std::string_view(mac));
    if (found != listed.end()) return found->second;
    if (IsChangedDevice(mac) != 1) ++notYetChanged;
    return listed.emplace(mac, ListedEntry{}).first->second;
}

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
    ListedEntry& entry = ListedEntryOf(mac);
    if (entry.address != shown) entry.address = shown;
    entry.heardTick = TickCount();
    entry.heardAt = CurrentLocalTime();
    UpdateBatchButton(mainWindow);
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
    // A camera set up in this run may show its answer after its address.
    if (char* space = std::strchr(address, ' ')) *space = '\0';
    // A relayed camera's row shows its network, not an address of the camera's own.
    const char* relay = DeviceRelayOf(mac);
    SelectDevice(g_state, mac, relay[0] != '\0' ? "" : address, DeviceInterfaceOf(mac));
    SelectDeviceRelay(g_state, relay);

    EnableControl(mainWindow, IDC_OPEN_TEST_PAGE, g_state.selectedIp[0] != '\0');
    return 1;
}

void NoteDeviceInterface(const char* mac, int interfaceIndex) {
    ListedEntry& entry = ListedEntryOf(mac);
    if (entry.interfaceIndex == interfaceIndex) return;
    entry.interfaceIndex = interfaceIndex;
    if (std::strcmp(mac, g_state.selectedMac) == 0) MoveSelectedDevice(g_state, interfaceIndex);
}

int DeviceInterfaceOf(const char* mac) {
    const auto found = listed.find(std::string_view(mac));
    return found == listed.end() ? 0 : found->second.interfaceIndex;
}

void UpsertHeardDevice(WindowRef mainWindow, const char* mac, const char* address,
                       const char* relay) {
    ListedEntry& entry = ListedEntryOf(mac);
    if (entry.relay != relay) {
        entry.relay = relay;
        if (std::strcmp(mac, g_state.selectedMac) == 0) SelectDeviceRelay(g_state, relay);
    }
    if (relay[0] == '\0') {
        UpsertDevice(mainWindow, mac, address);
        return;
    }
    char format[kCellSize] = {};
    LoadUiString(IDS_VIA_RELAY, format, sizeof format);
    char shown[kCellSize] = {};
    const char* mark = std::strstr(format, "%s");
    if (mark)
        std::snprintf(shown, sizeof shown, "%.*s%s%s", static_cast<int>(mark - format), format,
                      relay, mark + 2);
    else
        std::snprintf(shown, sizeof shown, "%s", relay);
    UpsertDevice(mainWindow, mac, shown);
}

const char* DeviceRelayOf(const char* mac) {
    const auto found = listed.find(std::string_view(mac));
    return found == listed.end() ? "" : found->second.relay.c_str();
}

std::vector<ListedDevice> DevicesToSetUp() {
    std::vector<ListedDevice> devices;
    for (const auto& [mac, entry] : listed)
        if (IsChangedDevice(mac.c_str()) != 1)
            devices.push_back(ListedDevice{mac, entry.address, entry.interfaceIndex,
                                           entry.heardTick, entry.heardAt, entry.relay});
    // The list's own order: letter case ignored, as the rows sort.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const ListedDevice& a, const ListedDevice& b) {
                         return CompareRowTexts(a.mac.c_str(), b.mac.c_str()) < 0;
                     });
    return devices;
}

void NoteDeviceHeardAt(const char* mac, std::uint32_t tick, const LocalTime& at) {
    const auto found = listed.find(std::string_view(mac));
    if (found == listed.end()) return;
    found->second.heardTick = tick;
    found->second.heardAt = at;
}

void UpdateBatchButton(WindowRef mainWindow) {
    const bool enable = notYetChanged > 0;
    if (enable == batchButtonEnabled) return;
    batchButtonEnabled = enable;
    EnableControl(mainWindow, IDC_SETUP_SEVERAL, enable);
}

void ForgetListedDevices() {
    listed.clear();
    notYetChanged = 0;
    batchButtonEnabled = false;
}

int RememberChangedDevice(const char* mac) {
    // A MAC text that does not fit the entry's 40-byte field is not stored cut: a cut text
    // could match another device. Such texts need a hardware address of more than 13 bytes.
    if (std::strlen(mac) >= kRegistryMacSize) return -1;
    const bool counted = IsChangedDevice(mac) != 1 && listed.count(std::string_view(mac)) == 1;
    auto* entry = new (std::nothrow) ChangedDeviceEntry{};
    if (!entry) return -1;
    if (counted) --notYetChanged;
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
    notYetChanged = static_cast<int>(listed.size());
    return 0;
}
