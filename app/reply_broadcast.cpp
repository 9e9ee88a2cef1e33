#include "app/reply_broadcast.h"

#include <cstdio>
#include <utility>

#include "app/local_ip.h"
#include "log/packet_log.h"
#include "platform/system.h"
#include "protocol/provisioning_state.h"
#include "protocol/replies.h"

namespace {

// The host name for sname and the PC's address on the request's link, or a reason text.
bool FindReplyOrigin(const DatagramSource& arrival, char (&hostName)[256], std::uint8_t localIp[4],
                     ReplyRoute& route, char (&reason)[256]) {
    if (QueryHostName(hostName, sizeof hostName) != 0 || hostName[0] == '\0') {
        std::snprintf(reason, sizeof reason, "Error on gethostname() for reply.");
        return false;
    }
    if (ChooseLocalIp(arrival, hostName, localIp, route) != 0) {
        std::snprintf(reason, sizeof reason,
                      "Error on gethostbyname() for reply.\nThe host name \"%.64s\" does not "
                      "resolve to an IPv4 address of this PC.",
                      hostName);
        return false;
    }
    return true;
}

}  // namespace

void PauseDoing(unsigned milliseconds, const std::function<void()>& meanwhile) {
    const std::uint32_t start = TickCount();
    if (meanwhile) meanwhile();
    const std::uint32_t spent = TickCount() - start;
    if (spent < milliseconds) SleepMs(milliseconds - spent);
}

bool BroadcastReply(const BootpMessage& request, std::uint8_t type, const DatagramSource& arrival,
                    const char* sendFailure, const ReplyFailure& failed) {
    char hostName[256] = {};
    std::uint8_t localIp[4] = {};
    ReplyRoute route{};
    char reason[256] = {};
    if (!FindReplyOrigin(arrival, hostName, localIp, route, reason)) {
        failed(kNoSocket, reason);
        return false;
    }
    // The exchange matches the request's option 54 against this: one provisioning, one link.
    NoteLocalIp(g_state, localIp);
    BootpMessage reply;
    BuildReply(request, type, ReplyInputsFrom(g_state, hostName, localIp), reply);

    const SocketHandle replySocket = OpenUdpSocket();
    if (replySocket == kNoSocket) {
        failed(kNoSocket, "Error on socket() for reply.");
        return false;
    }
    if (EnableBroadcast(replySocket) != 0) {
        failed(replySocket, "Error on setsockopt() for reply.");
        return false;
    }

    LogRecordPtr record = BuildSentReplyRecord(reply, g_state.newIp, g_state.userName);
    const int sent = SendBroadcast(replySocket, reinterpret_cast<const std::uint8_t*>(&reply),
                                   sizeof reply, kClientPort, route);
    if (sent != static_cast<int>(sizeof reply)) {
        const int error = LastSocketError();
        char text[256] = {};
        std::snprintf(text, sizeof text, sendFailure, error);
        failed(replySocket, text);
        if (record) AppendSentReplyRecord(std::move(record), 0);
        return false;
    }
    CloseSocket(replySocket);
    if (record) AppendSentReplyRecord(std::move(record), 1);
    return true;
}
