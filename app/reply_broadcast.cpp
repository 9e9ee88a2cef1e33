#include "app/reply_broadcast.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "app/local_ip.h"
#include "log/packet_log.h"
#include "platform/system.h"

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

bool BroadcastBuiltReply(const BootpMessage& reply, const ReplyRoute& route,
                         const char (&newIp)[kTextSize], const char (&userName)[kTextSize],
                         const char* sendFailure, char* failure, std::size_t failureSize) {
    const SocketHandle replySocket = OpenUdpSocket();
    if (replySocket == kNoSocket) {
        std::snprintf(failure, failureSize, "Error on socket() for reply.");
        return false;
    }
    if (EnableBroadcast(replySocket) != 0) {
        CloseSocket(replySocket);
        std::snprintf(failure, failureSize, "Error on setsockopt() for reply.");
        return false;
    }
    LogRecordPtr record = BuildSentReplyRecord(reply, newIp, userName);
    const int sent = SendBroadcast(replySocket, reinterpret_cast<const std::uint8_t*>(&reply),
                                   sizeof reply, kClientPort, route);
    if (sent != static_cast<int>(sizeof reply)) {
        const int error = LastSocketError();
        std::snprintf(failure, failureSize, sendFailure, error);
        CloseSocket(replySocket);
        // Recorded before the failure is told: its box must not hold the record up.
        if (record) AppendSentReplyRecord(std::move(record), 0);
        return false;
    }
    CloseSocket(replySocket);
    if (record) AppendSentReplyRecord(std::move(record), 1);
    return true;
}

bool FindRelayedReplyOrigin(const DatagramSource& arrival, char (&hostName)[256],
                            std::uint8_t localIp[4], char (&reason)[256]) {
    if (QueryHostName(hostName, sizeof hostName) != 0 || hostName[0] == '\0') {
        std::snprintf(reason, sizeof reason, "Error on gethostname() for reply.");
        return false;
    }
    std::memcpy(localIp, arrival.destination, 4);
    return true;
}

bool SendBuiltReplyToAgent(SocketHandle serverSocket, const BootpMessage& reply,
                           const std::uint8_t agent[4], const char (&newIp)[kTextSize],
                           const char (&userName)[kTextSize], const char* sendFailure,
                           char* failure, std::size_t failureSize) {
    LogRecordPtr record = BuildSentReplyRecord(reply, newIp, userName);
    const int sent = SendUnicast(serverSocket, reinterpret_cast<const std::uint8_t*>(&reply),
                                 sizeof reply, agent, kRelayAgentPort);
    if (sent != static_cast<int>(sizeof reply)) {
        const int error = LastSocketError();
        std::snprintf(failure, failureSize, sendFailure, error);
        if (record) AppendSentReplyRecord(std::move(record), 0);
        return false;
    }
    if (record) AppendSentReplyRecord(std::move(record), 1);
    return true;
}
