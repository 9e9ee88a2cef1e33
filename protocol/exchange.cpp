#include "protocol/exchange.h"

#include <cstdio>
#include <cstring>

#include "app/device_list.h"
#include "log/packet_log.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "protocol/replies.h"
#include "res/resource.h"

namespace {

// Destinations of the option look-ups and their capacities.
constexpr std::size_t kTypeCapacity = 8;
constexpr std::size_t kServerIdCapacity = 4;
constexpr std::size_t kRequestedAddressCapacity = 20;
constexpr std::size_t kListTypeCapacity = 4;
constexpr std::size_t kVendorCapacity = 40;
constexpr std::size_t kVerdictCapacity = 8;

bool IsTarget(const char* mac) {
    return g_state.targetMac[0] != '\0' && std::strcmp(g_state.targetMac, mac) == 0;
}

void CloseProgressWindow() {
    if (g_state.progressWindow) DestroyUiWindow(g_state.progressWindow);
    // The handle is dead from here on; nothing may show a box owned by it.
    g_state.progressWindow = nullptr;
}

bool IsOwnAddress(const std::uint8_t address[4]) {
    if (std::memcmp(address, g_state.localIp, 4) == 0) return true;
    InterfaceAddress list[kMaxInterfaceAddresses] = {};
    const int count = ListInterfaceAddresses(list, kMaxInterfaceAddresses);
    for (int i = 0; i < count; ++i)
        if (std::memcmp(address, list[i].address, 4) == 0) return true;
    return false;
}

// A camera that took another server's offer never asks this PC again, and the time-out alone
// would not say why: remember whom its request named.
void NoteOtherServer(const char* mac, int type, const std::uint8_t serverId[4]) {
    static constexpr std::uint8_t kNone[4] = {};
    if (type != DHCP_REQUEST || !IsTarget(mac)) return;
    if (g_state.awaitingDiscover != 1 && g_state.awaitingRequest != 1) return;
    if (std::memcmp(serverId, kNone, 4) == 0 || IsOwnAddress(serverId)) return;
    std::memcpy(g_state.otherServer, serverId, 4);
}

void ForgetOtherServer() {
    std::memset(g_state.otherServer, 0, sizeof g_state.otherServer);
}

int Refuse(WindowRef mainWindow, int messageId, unsigned flags) {
    char text[256] = {};
    LoadUiString(messageId, text, sizeof text);
    ShowMessage(mainWindow, text, flags);
    CloseProgressWindow();
    ClearProvisioningState();
    return -1;
}

}  // namespace

int HandleDatagram(WindowRef mainWindow, const BootpMessage& message,
                   const DatagramSource& sender) {
    char mac[kTextSize];
    MacText(message, mac);
    char senderText[kTextSize];
    AddressText(sender.address, senderText);

    LogReceivedPacket(message, sender);
    if (HasDeviceTag(message.options) != 1) return 0;

    std::uint8_t typeData[kTypeCapacity] = {};
    int length = 0;
    const int type = FindOption(DHCP_MSG_TYPE, message.options, length, typeData, sizeof typeData)
                         ? typeData[0]
                         : 0;
    std::uint8_t serverId[kServerIdCapacity] = {};
    if (type == DHCP_REQUEST)
        FindOption(DHCP_SERV_IDENTIFIER, message.options, length, serverId, sizeof serverId);

    if (type == DHCP_DISCOVER && g_state.awaitingDiscover == 1 && IsTarget(mac)) {
        g_state.awaitingDiscover = 0;
        g_state.awaitingRequest = 1;
        return SendOffer(mainWindow, message, sender);
    }

    if (g_state.awaitingRequest == 1 && std::memcmp(g_state.localIp, serverId, 4) == 0 &&
        IsTarget(mac) && type == DHCP_REQUEST) {
        g_state.awaitingRequest = 0;
        KillReplyTimer(mainWindow);
        ForgetOtherServer();
        const int verdict = CheckVerdict(mainWindow, message);
        if (verdict == 0) {
            SendAck(mainWindow, message, sender);
            std::uint8_t requested[kRequestedAddressCapacity] = {};
            FindOption(DHCP_REQUIERED_IP_ADDR, message.options, length, requested,
                       sizeof requested);
            char newAddress[kTextSize];
            AddressText(requested, newAddress);
            UpsertDevice(mainWindow, mac, newAddress);
            RememberChangedDevice(mac);
        }
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
        return verdict;
    }

    NoteOtherServer(mac, type, serverId);
    std::uint8_t listType[kListTypeCapacity] = {};
    const bool haveType =
        FindOption(DHCP_MSG_TYPE, message.options, length, listType, sizeof listType) == 1;
    if (!(haveType && listType[0] == DHCP_NAK)) UpsertDevice(mainWindow, mac, senderText);
    return 0;
}

int CheckVerdict(WindowRef mainWindow, const BootpMessage& request) {
    // One byte of each buffer is kept free so that the text always ends in a zero byte.
    char vendorText[kVendorCapacity] = {};
    unsigned char decoded[kVendorCapacity] = {};
    int length = 0;
    FindOption(DHCP_VENDER_SPEC, request.options, length,
               reinterpret_cast<std::uint8_t*>(vendorText), sizeof vendorText - 1);
    int count = 0;
    Base64Decode(count, decoded, vendorText);
    if (std::strcmp(reinterpret_cast<const char*>(decoded), kDeviceTag) != 0)
        return Refuse(mainWindow, IDS_DEVICE_ID_ERROR, kMbOk | kMbIconError);

    std::uint8_t verdict[kVerdictCapacity] = {};
    if (!FindOption(DHCP_AUTH_CHK, request.options, length, verdict, sizeof verdict))
        return Refuse(mainWindow, IDS_AUTH_RESULT_ERROR, kMbOk | kMbIconError);
    switch (verdict[0]) {
        case 1:
            CloseProgressWindow();
            return 0;
        case 0:
            return Refuse(mainWindow, IDS_WRONG_CREDENTIALS, kMbOk | kMbIconWarning);
        default:
            return Refuse(mainWindow, IDS_INVALID_REPLY, kMbOk | kMbIconError);
    }
}

void HandleReplyTimeout(WindowRef mainWindow) {
    g_state.awaitingDiscover = 0;
    g_state.awaitingRequest = 0;
    KillReplyTimer(mainWindow);
    CloseProgressWindow();
    std::uint8_t otherServer[4];
    std::memcpy(otherServer, g_state.otherServer, sizeof otherServer);
    ForgetOtherServer();
    char text[256] = {};
    LoadUiString(IDS_REPLY_TIMEOUT, text, sizeof text);
    ShowMessage(mainWindow, text, kMbOk | kMbIconError);
    static constexpr std::uint8_t kNone[4] = {};
    if (std::memcmp(otherServer, kNone, sizeof otherServer) != 0) {
        char format[256] = {};
        LoadUiString(IDS_OTHER_SERVER, format, sizeof format);
        char address[kTextSize];
        AddressText(otherServer, address);
        char advice[256] = {};
        std::snprintf(advice, sizeof advice, format, address);
        ShowMessage(mainWindow, advice, kMbOk | kMbIconWarning);
    }
    EnableUiWindow(mainWindow, true);
    RaiseUiWindow(mainWindow);
}
