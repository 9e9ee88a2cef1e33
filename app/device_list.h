#pragma once
// The device list of the main window and the registry of devices re-addressed in this run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/ui.h"

// The list's column widths in average characters: a MAC address, and an address with room to
// spare. The batch form's check list has the same columns.
inline constexpr int kMacColumnChars = 20;
inline constexpr int kAddressColumnChars = 28;

// Lists the device under `mac` with `address` ("0.0.0.0" shows as empty), and notes it heard
// now (the tick count and the local time). Always 0.
int UpsertDevice(WindowRef mainWindow, const char* mac, const char* address);
// Takes the focused row as the selection and sets the buttons. Always 1 (handled).
int UpdateSelection(WindowRef mainWindow);

// Remembers the interface on which the device under `mac` was heard last (0: unknown), and keeps
// the selection's up to date with it.
void NoteDeviceInterface(const char* mac, int interfaceIndex);
// The interface remembered for `mac`, 0 when none is.
int DeviceInterfaceOf(const char* mac);

// A listed device: its MAC, the address its row shows ("" for none), where it was heard last and
// when (the tick count and the local time of its last datagram).
struct ListedDevice {
    std::string mac;
    std::string address;
    int interfaceIndex;
    std::uint32_t heardTick = 0;
    LocalTime heardAt{};
};
// The listed devices not re-addressed in this run, in the list's order.
std::vector<ListedDevice> DevicesToSetUp();
// Enables "Set Up Several..." (IDC_SETUP_SEVERAL) while the list holds a device not re-addressed
// in this run, and disables it when none is left; asks the window only when that changes.
void UpdateBatchButton(WindowRef mainWindow);
// Forgets every listed device (the exit path).
void ForgetListedDevices();

inline constexpr std::size_t kRegistryMacSize = 40;  // at most 39 characters

// 0, or -1 when no entry could be made (no memory, or a MAC text too long for the entry).
int RememberChangedDevice(const char* mac);
// 1 when an entry holds exactly `mac`, else 0.
int IsChangedDevice(const char* mac);
// Frees every entry. Always 0.
int ReleaseChangedDevices();
