#include "protocol/replies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "log/packet_log.h"
#include "platform/system.h"
#include "protocol/provisioning_state.h"
#include "protocol/server_address.h"
#include "res/resource.h"

namespace {

constexpr std::uint16_t kClientPort = 68;
constexpr unsigned kPauseAfterOffer = 3000;
constexpr unsigned kPauseWhileVerifying = 10000;

bool IsSet(const char* address) {
    return address[0] != '\0' && std::strcmp(address, "0.0.0.0") != 0;
}

std::size_t PutAddressOption(OptionArea& area, std::size_t position, std::uint8_t code,
                             const char* address) {
    std::uint8_t bytes[4] = {};
    ParseAddress(address, bytes);
    area[position] = code;
    area[position + 1] = 4;
    std::memcpy(&area[position + 2], bytes, 4);
    return position + 6;
}

void ShowProgressLabel(int id) {
    if (!g_state.progressWindow) return;
    char text[256] = {};
    LoadUiString(id, text, sizeof text);
    WriteControlText(g_state.progressWindow, IDC_PROGRESS_LABEL, text);
}

// Every failure of a reply is fatal: the sockets close, the box explains, the program leaves
// through the Exit command.
int FailReply(WindowRef mainWindow, SocketHandle replySocket, const char* text) {
    if (replySocket != kNoSocket) CloseSocket(replySocket);
    CloseServerSocket();
    // Settled before the box: the reply timer must not expire into its message loop and show
    // a time-out over it.
    KillReplyTimer(mainWindow);
    ShowMessage(mainWindow, text, kMbOk);
    PostCommand(mainWindow, IDC_CANCEL_BUTTON);
    return 1;
}

// The host name for sname and the PC's address on the request's link, or a reason text.
bool FindReplyOrigin(const DatagramSource& arrival, char (&hostName)[256],
                     std::uint8_t serverAddress[4], ReplyRoute& route, char (&reason)[256]) {
    if (QueryHostName(hostName, sizeof hostName) != 0 || hostName[0] == '\0') {
        std::snprintf(reason, sizeof reason, "Error on gethostname() for reply.");
        return false;
    }
    if (ChooseServerAddress(arrival, hostName, serverAddress, route) != 0) {
        std::snprintf(reason, sizeof reason,
                      "Error on gethostbyname() for reply.\nThe host name \"%.64s\" does not "
                      "resolve to an IPv4 address of this PC.",
                      hostName);
        return false;
    }
    return true;
}

// Builds and broadcasts one reply; `sendFailure` is the format of the failed-send text.
int SendReply(WindowRef mainWindow, const BootpMessage& request, std::uint8_t type,
              const DatagramSource& arrival, const char* sendFailure) {
    char hostName[256] = {};
    std::uint8_t serverAddress[4] = {};
    ReplyRoute route{};
    char reason[256] = {};
    if (!FindReplyOrigin(arrival, hostName, serverAddress, route, reason))
        return FailReply(mainWindow, kNoSocket, reason);
    // The exchange matches the request's option 54 against this: one provisioning, one link.
    std::memcpy(g_state.localIp, serverAddress, 4);
    BootpMessage reply;
    BuildReply(request, type, serverAddress, hostName, reply);

    const SocketHandle replySocket = OpenUdpSocket();
    if (replySocket == kNoSocket)
        return FailReply(mainWindow, kNoSocket, "Error on socket() for reply.");
    if (EnableBroadcast(replySocket) != 0)
        return FailReply(mainWindow, replySocket, "Error on setsockopt() for reply.");

    LogRecordPtr record = BuildSentReplyRecord(reply);
    const int sent = SendBroadcast(replySocket, reinterpret_cast<const std::uint8_t*>(&reply),
                                   sizeof reply, kClientPort, route);
    if (sent != static_cast<int>(sizeof reply)) {
        const int error = LastSocketError();
        char text[256] = {};
        std::snprintf(text, sizeof text, sendFailure, error);
        FailReply(mainWindow, replySocket, text);
        if (record) AppendSentReplyRecord(std::move(record), 0);
        return 1;
    }
    CloseSocket(replySocket);
    if (record) AppendSentReplyRecord(std::move(record), 1);
    return 0;
}

}  // namespace

void BuildReply(const BootpMessage& request, std::uint8_t type, const std::uint8_t serverAddress[4],
                const char* hostName, BootpMessage& reply) {
    reply = request;
    reply.op = kBootReply;
    reply.htype = 1;
    reply.hlen = 6;
    reply.hops = 0;
    reply.secs = {};
    reply.flags = {};
    reply.ciaddr = {};
    ParseAddress(g_state.newIp, reply.yiaddr.data());
    std::memcpy(reply.siaddr.data(), serverAddress, 4);
    reply.giaddr = {};

    // A name of 64 characters or more fills the field and has no terminating zero byte.
    reply.sname = {};
    std::memcpy(reply.sname.data(), hostName, std::min(std::strlen(hostName), reply.sname.size()));
    reply.file = {};

    OptionArea& area = reply.options;
    area = {};
    std::memcpy(area.data(), kMagicCookie.data(), kMagicCookie.size());
    area[4] = DHCP_MSG_TYPE;
    area[5] = 1;
    area[6] = type;
    area[7] = DHCP_SERV_IDENTIFIER;
    area[8] = 4;
    std::memcpy(&area[9], serverAddress, 4);
    std::size_t position = 13;
    if (IsSet(g_state.subnetMask))
        position = PutAddressOption(area, position, DHCP_SUBNET_MASK, g_state.subnetMask);
    if (IsSet(g_state.router))
        position = PutAddressOption(area, position, DHCP_ROUTER_OPT, g_state.router);
    // The token has at most 79 characters: option 43 and the end option always fit.
    const std::size_t tokenLength = std::strlen(g_state.credentialToken);
    area[position] = DHCP_VENDER_SPEC;
    area[position + 1] = static_cast<std::uint8_t>(tokenLength);
    std::memcpy(&area[position + 2], g_state.credentialToken, tokenLength);
    area[position + 2 + tokenLength] = DHCP_END_OPT;
}

int SendOffer(WindowRef mainWindow, const BootpMessage& discover, const DatagramSource& arrival) {
    ShowProgressLabel(IDS_SETTING_ADDRESS);
    if (SendReply(mainWindow, discover, DHCP_OFFER, arrival,
                  "Calling &sendto() failed for reply.(Err=%d)") != 0)
        return 1;
    SleepMs(kPauseAfterOffer);
    ShowProgressLabel(IDS_VERIFYING);
    SleepMs(kPauseWhileVerifying);
    return 0;
}

int SendAck(WindowRef mainWindow, const BootpMessage& request, const DatagramSource& arrival) {
    if (SendReply(mainWindow, request, DHCP_ACK, arrival,
                  "Calling sendto() failed for reply.(Err=%d)") != 0)
        return 1;
    ClearProvisioningState();
    return 0;
}
