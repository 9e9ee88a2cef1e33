#include "setup/setup_form.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/address_check.h"
#include "check/address_check_run.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/camera_address.h"
#include "setup/settings_file.h"

MessageAnswer ShowAddressMessage(WindowRef owner, int id, const char* address, MessageKind kind) {
    char format[256] = {};
    LoadUiString(id, format, sizeof format);
    char text[256] = {};
    const char* mark = std::strstr(format, "%s");
    if (mark) {
        std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(mark - format), format,
                      address, mark + 2);
    } else {
        std::snprintf(text, sizeof text, "%s", format);
    }
    return ShowMessage(owner, text, kind);
}

namespace {

void ShowStringMessage(WindowRef owner, int id, MessageKind kind) {
    char text[256] = {};
    LoadUiString(id, text, sizeof text);
    ShowMessage(owner, text, kind);
}

// True when part `index` of the split address is written as exactly "0" ("00" is not).
bool PartIsZeroText(const AddressParts& parts, int index) {
    return parts.length[index] == 1 && parts.value[index] == 0;
}

}  // namespace

// The token of a user name and a password longer than 49 characters together would not fit
// the 79 characters of credentialToken; such input is refused before anything is stored.
int CheckCredentialLengthOf(WindowRef dialog, int userNameId, int passwordId) {
    char userName[kTextSize] = {};
    char password[kTextSize] = {};
    ReadControlText(dialog, userNameId, userName, kFieldReadCount);
    ReadControlText(dialog, passwordId, password, kFieldReadCount);
    const std::size_t total = std::strlen(userName) + std::strlen(password);
    WipeText(password, sizeof password);
    if (total <= kMaxCredentialCharacters) return 0;
    ShowStringMessage(dialog, IDS_CREDENTIALS_TOO_LONG, MessageKind::Warning);
    return -1;
}

void SetupDialogInit(WindowRef dialog) {
    WriteControlText(dialog, IDC_MAC_LABEL, g_state.selectedMac);
    if (g_state.selectedIp[0] != '\0')
        WriteControlText(dialog, IDC_NEW_ADDRESS, g_state.selectedIp);
    FocusControl(dialog, IDC_NEW_ADDRESS);
}

void SetupDialogOk(WindowRef dialog) {
    if (CheckLastOctet(dialog) != 0) return;
    if (CheckCredentialLengthOf(dialog, IDC_USER_NAME, IDC_PASSWORD) != 0) return;
    if (CheckRelayNetwork(dialog) != 0) return;
    CollectSetupForm(dialog);
    const int probe = ProbeWithProgress(dialog, g_state.newIp);
    if (probe == 3) return;
    if (probe == 1) {
        ShowAddressMessage(dialog, IDS_ADDRESS_IN_USE, g_state.newIp, MessageKind::Warning);
        return;
    }
    // An address that nothing could check is the user's call, never a silent pass: each OK is
    // a run of its own, so the form asks every time, and No goes back to the form with its
    // inputs.
    UncheckedAddressConsent consent;
    const auto ask = [dialog] {
        // Behind a relay only an echo could be asked: the box says so.
        const int id = g_state.selectedRelay[0] != '\0' ? IDS_ADDRESS_UNCHECKED_RELAYED
                                                        : IDS_ADDRESS_UNCHECKED;
        return ShowAddressMessage(dialog, id, g_state.newIp, MessageKind::WarningQuestion) ==
               MessageAnswer::Yes;
    };
    if (!consent.Allows(probe == 2 ? AddressUse::Unchecked : AddressUse::Free, ask)) return;
    EndSetupDialog(dialog, 1);
}

void SetupDialogCancel(WindowRef dialog) {
    EndSetupDialog(dialog, 2);
}

void UpdateOkButton(WindowRef dialog) {
    EnableControl(dialog, IDC_OK_BUTTON,
                  FieldsAllowOk(dialog, IDC_NEW_ADDRESS, IDC_USER_NAME, IDC_PASSWORD));
}

bool FieldsAllowOk(WindowRef dialog, int addressId, int userNameId, int passwordId) {
    char userName[kTextSize] = {};
    char password[kTextSize] = {};
    char address[kTextSize] = {};
    ReadControlText(dialog, userNameId, userName, kFieldReadCount);
    ReadControlText(dialog, passwordId, password, kFieldReadCount);
    ReadControlText(dialog, addressId, address, kFieldReadCount);
    const bool havePassword = password[0] != '\0';
    WipeText(password, sizeof password);

    bool enable = userName[0] != '\0' && havePassword && address[0] != '\0';
    AddressParts parts{};
    if (enable && SplitAddress(address, parts) &&
        (PartIsZeroText(parts, 0) || PartIsZeroText(parts, 3)))
        enable = false;
    return enable;
}

int CheckLastOctet(WindowRef dialog) {
    return CheckLastOctetOf(dialog, IDC_NEW_ADDRESS);
}

int CheckLastOctetOf(WindowRef dialog, int addressId) {
    char address[kTextSize] = {};
    ReadControlText(dialog, addressId, address, kFieldReadCount);
    // The first steps of the camera address rule, and only those: only the last part counts,
    // whatever the mask.
    switch (FormAddressFault(address)) {
        case AddressFault::NotAnAddress:
            // A text that is no dotted quad (the address control never gives one) has no last
            // part to hand out: it is refused like a last part of 0.
        case AddressFault::NetworkAddress:
            ShowAddressMessage(dialog, IDS_NETWORK_ADDRESS, address, MessageKind::Warning);
            return -1;
        case AddressFault::BroadcastAddress:
            ShowAddressMessage(dialog, IDS_BROADCAST_ADDRESS, address, MessageKind::Warning);
            return -1;
        default:
            return 0;
    }
}

int CheckRelayNetwork(WindowRef dialog) {
    if (g_state.selectedRelay[0] == '\0') return 0;
    char address[kTextSize] = {};
    ReadControlText(dialog, IDC_NEW_ADDRESS, address, kFieldReadCount);
    char subnetMask[kTextSize] = {};
    ReadSubnetMask(subnetMask);
    RelayNetwork network;
    if (!RelayNetworkOf(g_state.selectedRelay, subnetMask, network) ||
        InRelayNetwork(address, network))
        return 0;
    char networkText[32] = {};
    RelayNetworkText(network, networkText, sizeof networkText);
    char format[256] = {};
    LoadUiString(IDS_OUTSIDE_RELAY_NETWORK, format, sizeof format);
    char text[512] = {};
    FormatNetworkMessage(format, address, networkText, g_state.selectedRelay, text, sizeof text);
    ShowMessage(dialog, text, MessageKind::Warning);
    return -1;
}

int CollectSetupForm(WindowRef dialog) {
    char mac[kTextSize] = {};
    char address[kTextSize] = {};
    char userName[kTextSize] = {};
    char password[kTextSize] = {};
    ReadControlText(dialog, IDC_MAC_LABEL, mac, kFieldReadCount);
    ReadControlText(dialog, IDC_NEW_ADDRESS, address, kFieldReadCount);
    ReadControlText(dialog, IDC_USER_NAME, userName, kFieldReadCount);
    ReadControlText(dialog, IDC_PASSWORD, password, kFieldReadCount);

    char subnetMask[kTextSize] = {};
    ReadSubnetMask(subnetMask);
    char router[kTextSize] = {};
    ReadRouter(router);
    TakeOrder(g_state, {mac, address, userName, password, subnetMask, router});
    WipeText(password, sizeof password);
    return 0;
}

int ProbeWithProgress(WindowRef dialog, const char* addressText) {
    WindowRef probing = OpenProgressWindow(dialog, ProgressKind::Probing);
    // The check runs beside the loop, so the list and the log keep up meanwhile; the form waits
    // for it, and takes no input until it is over.
    EnableUiWindow(dialog, false);
    const AddressCheckRun check(addressText, g_state.selectedInterface,
                                g_state.selectedRelay[0] != '\0');
    ServeEventsUntil([&check] { return check.Done(); });
    EnableUiWindow(dialog, true);
    DestroyUiWindow(probing);
    // The program is on its way out: nothing more is asked.
    if (!check.Done()) return 3;
    const AddressUse use = check.Result();
    if (use == AddressUse::InUse) return 1;
    return use == AddressUse::Unchecked ? 2 : 0;
}

void PreparingWindowInit(WindowRef window) {
    char text[256] = {};
    LoadUiString(IDS_PREPARING, text, sizeof text);
    WriteControlText(window, IDC_PROGRESS_LABEL, text);
}

void ProbingWindowInit(WindowRef window) {
    char text[256] = {};
    LoadUiString(IDS_CONFIRMING_UNUSED, text, sizeof text);
    WriteControlText(window, IDC_PROGRESS_LABEL, text);
}
