/*
 * Answers the program's network calls from the state behind Fake(), so that tests run without real
 * traffic. A test scripts results there beforehand and afterwards reads what was sent, opened and
 * closed, with the order of many calls kept through Journal. Both send functions look for a
 * DHCPACK in what they send and note the address it gives. When camerasTakeTheirAddress is set,
 * raw ICMP receives, neighbour polls and TCP polls for a noted address succeed ahead of their
 * scripted answers. Scripted timeouts move the fake tick forward instead of waiting.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "protocol/bootp_message.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/fake_record.h"

using fake::Journal;

// ---------------------------------------------------------------- sockets

int StartSocketLibrary() {
    Journal("start-sockets");
    return Fake().startResult;
}
void StopSocketLibrary() {
    Journal("stop-sockets");
}
// Successful calls leave lastError as it was, so the value means something only straight after a
// call that failed and set it.
int LastSocketError() {
    return Fake().lastError;
}
bool IsTimeoutError(int error) {
    return error == kFakeTimeoutError;
}

SocketHandle OpenUdpSocket() {
    if (Fake().failUdpSocket) {
        Journal("udp-socket failed");
        return kNoSocket;
    }
    // UDP, raw ICMP and echo service handles all come from this one counter, so no two of them
    // share a number.
    const SocketHandle s = Fake().nextSocket++;
    // The mapped value records whether broadcast is enabled; it stays false until EnableBroadcast
    // succeeds.
    Fake().openSockets[s] = false;
    Journal("udp-socket " + std::to_string(s));
    return s;
}

void CloseSocket(SocketHandle socket) {
    // The handle leaves openSockets but is appended to closedSockets on each call, so closing it
    // twice shows up as two entries.
    Fake().openSockets.erase(socket);
    Fake().closedSockets.push_back(socket);
    Journal("close-socket " + std::to_string(socket));
}

int EnableBroadcast(SocketHandle socket) {
    // Any socket other than watchedSocket counts as a reply socket, which lets a test fail
    // broadcast on replies while the watched socket still gets it.
    const bool isReplySocket = socket != Fake().watchedSocket;
    if (Fake().failBroadcast || (Fake().failBroadcastOnReply && isReplySocket)) {
        Fake().lastError = 10042;
        return -1;
    }
    Fake().openSockets[socket] = true;
    return 0;
}

int BindToPort(SocketHandle, std::uint16_t port) {
    // Noted before the failure check, so refused binds appear in the journal too.
    Journal("bind " + std::to_string(port));
    if (Fake().failBind) {
        Fake().lastError = Fake().bindError;
        return -1;
    }
    return 0;
}

PortHolder WhyPortUnavailable(std::uint16_t port, int bindError) {
    Journal("why-port " + std::to_string(port) + " " + std::to_string(bindError));
    return Fake().portHolder;
}

int ReceiveDatagram(SocketHandle, std::uint8_t* buffer, std::size_t size, DatagramSource* source) {
    if (Fake().receiveError != 0) {
        Fake().lastError = Fake().receiveError;
        // The error is delivered once; the next call goes on to the queued datagrams.
        Fake().receiveError = 0;
        return -1;
    }
    if (Fake().incoming.empty()) return kNothingWaiting;
    FakeDatagram datagram = std::move(Fake().incoming.front());
    Fake().incoming.pop_front();
    const std::size_t n = std::min(size, datagram.bytes.size());
    // An empty datagram is skipped here because its data pointer may be null, which memcpy does
    // not allow even for zero bytes.
    if (n > 0) std::memcpy(buffer, datagram.bytes.data(), n);
    *source = datagram.source;
    // With a 600-byte datagram and a 500-byte buffer, the call returns 500 and sets truncated. The
    // other 100 bytes are gone, since the datagram has already left the queue.
    source->truncated = datagram.bytes.size() > size;
    return static_cast<int>(n);
}

namespace {

// Whether a camera of the fake's link holds `address`, having taken it from an ACK.
bool TakenByACamera(const std::array<std::uint8_t, 4>& address) {
    if (!Fake().camerasTakeTheirAddress) return false;
    const auto& taken = Fake().acknowledgedAddresses;
    return std::find(taken.begin(), taken.end(), address) != taken.end();
}

// The address a DHCPACK gives (yiaddr), noted for the fake's cameras; other datagrams pass.
void NoteAcknowledgement(const std::uint8_t* data, std::size_t size) {
    BootpMessage message{};
    // The message starts zeroed and the copy is capped at its size, so a short datagram leaves the
    // remaining fields zero and a long one cannot overrun it.
    std::memcpy(&message, data, std::min(size, sizeof message));
    int length = 0;
    std::uint8_t type = 0;
    if (message.op == kBootReply && FindOption(DHCP_MSG_TYPE, message.options, length, &type, 1) &&
        type == DHCP_ACK)
        Fake().acknowledgedAddresses.push_back(message.yiaddr);
}

}  // namespace

int SendBroadcast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                  std::uint16_t port, const ReplyRoute& route) {
    Journal("send " + std::to_string(port));
    // A failed send is journalled but not added to sent, and no acknowledgement is noted, so no
    // camera takes the address.
    if (Fake().failSend) {
        Fake().lastError = Fake().sendError;
        return -1;
    }
    Fake().sent.push_back({std::vector<std::uint8_t>(data, data + size),
                           port,
                           route.interfaceIndex,
                           {route.localAddress[0], route.localAddress[1], route.localAddress[2],
                            route.localAddress[3]},
                           Fake().openSockets[socket]});
    NoteAcknowledgement(data, size);
    return static_cast<int>(size);
}

// Follows SendBroadcast, but records the destination and the sending socket, as there is no route
// to note.
int SendUnicast(SocketHandle socket, const std::uint8_t* data, std::size_t size,
                const std::uint8_t address[4], std::uint16_t port) {
    Journal("send-unicast " + std::to_string(port));
    if (Fake().failSend) {
        Fake().lastError = Fake().sendError;
        return -1;
    }
    FakeSentDatagram sent;
    sent.bytes.assign(data, data + size);
    sent.port = port;
    sent.broadcastEnabled = Fake().openSockets[socket];
    std::copy_n(address, 4, sent.destination.begin());
    sent.fromSocket = socket;
    Fake().sent.push_back(std::move(sent));
    NoteAcknowledgement(data, size);
    return static_cast<int>(size);
}

int ListInterfaceAddresses(InterfaceAddress* list, int capacity) {
    // A nonzero listResult is returned as it is and leaves the list untouched. Otherwise the
    // result is the number copied: three interfaces with a capacity of 2 give 2.
    if (Fake().listResult != 0) return Fake().listResult;
    const int count = std::min(capacity, static_cast<int>(Fake().interfaces.size()));
    std::copy_n(Fake().interfaces.begin(), count, list);
    return count;
}

SocketHandle OpenRawIcmpSocket() {
    if (Fake().failRawSocket) return kNoSocket;
    const SocketHandle s = Fake().nextSocket++;
    Fake().openSockets[s] = false;
    Journal("icmp-socket " + std::to_string(s));
    return s;
}

int SetReceiveTimeout(SocketHandle, unsigned milliseconds) {
    if (Fake().failReceiveTimeout) return -1;
    // Counts the timeouts set so far; a negative limit turns this off. With a limit of 2 the first
    // two calls succeed and the third fails, and since failures are not recorded, later calls fail
    // as well.
    if (Fake().failReceiveTimeoutAfter >= 0 &&
        static_cast<int>(Fake().receiveTimeouts.size()) >= Fake().failReceiveTimeoutAfter)
        return -1;
    Fake().receiveTimeouts.push_back(milliseconds);
    return 0;
}
int SetSendTimeout(SocketHandle, unsigned) {
    return Fake().failSendTimeout ? -1 : 0;
}

int ResolveProbeTarget(const char*, std::uint8_t address[4]) {
    if (Fake().probeResolveResult != 0) return Fake().probeResolveResult;
    std::memcpy(address, Fake().probeTarget, 4);
    return 0;
}

int SendIcmp(SocketHandle, const std::uint8_t* data, std::size_t size,
             const std::uint8_t* address) {
    // Recorded before the error check, so failed sends also leave their destination here, while
    // icmpSent holds only the successful ones.
    Fake().icmpDestinations.push_back({address[0], address[1], address[2], address[3]});
    if (Fake().icmpSendError != 0) {
        Fake().lastError = Fake().icmpSendError;
        return -1;
    }
    Fake().icmpSent.emplace_back(data, data + size);
    return static_cast<int>(size);
}

int ReceiveIcmp(SocketHandle, std::uint8_t* buffer, std::size_t size) {
    // Unlike receiveError, this error is not cleared and repeats until the test resets it.
    if (Fake().icmpReceiveError != 0) {
        Fake().lastError = Fake().icmpReceiveError;
        return -1;
    }
    // A camera that took the address probed answers the echo sent last, from that address,
    // ahead of the scripted replies (which are the address checks').
    if (!Fake().icmpSent.empty() && TakenByACamera(Fake().icmpDestinations.back())) {
        std::vector<std::uint8_t> reply(20, 0);
        // Version 4 and a header of 5 words of 4 bytes, so the ICMP part begins at offset 20. The
        // source address goes at offset 12; an 8-byte echo makes a 28-byte reply.
        reply[0] = 0x45;
        std::copy_n(Fake().icmpDestinations.back().begin(), 4, reply.begin() + 12);
        reply.insert(reply.end(), Fake().icmpSent.back().begin(), Fake().icmpSent.back().end());
        reply[20] = 0;  // echo reply, with the request's identifier and sequence number
        const std::size_t n = std::min(size, reply.size());
        std::memcpy(buffer, reply.data(), n);
        return static_cast<int>(n);
    }
    // An empty entry is a scripted timeout and is used up; an empty queue times out on every call.
    // With an empty entry followed by a 28-byte one, the first call returns -1 and the second 28.
    if (Fake().icmpReplies.empty() || Fake().icmpReplies.front().empty()) {
        if (!Fake().icmpReplies.empty()) Fake().icmpReplies.pop_front();
        Fake().lastError = kFakeTimeoutError;
        // Time passes only on the fake clock, by the same step whatever receive timeout was set.
        Fake().tick += 1000;
        return -1;
    }
    std::vector<std::uint8_t> reply = std::move(Fake().icmpReplies.front());
    Fake().icmpReplies.pop_front();
    const std::size_t n = std::min(size, reply.size());
    std::memcpy(buffer, reply.data(), n);
    return static_cast<int>(n);
}

EchoService OpenEchoService(std::uint16_t identifier) {
    if (!Fake().echoServiceOpen) return kNoEchoService;
    Fake().echoIdentifier = identifier;
    const SocketHandle s = Fake().nextSocket++;
    Fake().openSockets[s] = false;
    Journal("echo-service " + std::to_string(s));
    return s;
}

void CloseEchoService(EchoService service) {
    // The handle lives in openSockets like any socket, so its closing is journalled as
    // "close-socket".
    CloseSocket(service);
}

EchoOutcome ExchangeEcho(EchoService, const std::uint8_t* request, std::size_t size,
                         const std::uint8_t address[4], unsigned) {
    Fake().icmpDestinations.push_back({address[0], address[1], address[2], address[3]});
    Fake().echoSent.emplace_back(request, request + size);
    // Without a script each exchange times out. Addresses taken by cameras are not consulted here,
    // and only timeouts advance the tick.
    if (Fake().echoOutcomes.empty()) {
        Fake().tick += 1000;
        return EchoOutcome::Timeout;
    }
    const EchoOutcome outcome = Fake().echoOutcomes.front();
    Fake().echoOutcomes.pop_front();
    if (outcome == EchoOutcome::Timeout) Fake().tick += 1000;
    return outcome;
}

namespace {

std::string Dotted(const std::uint8_t address[4]) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

// A neighbour query's handle is kFirstNeighbourQuery plus its place in neighbourAsked.
constexpr NeighbourQuery kFakeArpProbe = 8;
// The ARP probe's 8 lies below this, so the two kinds of handle stay distinct; handle 102 is entry
// 2 of neighbourAsked.
constexpr NeighbourQuery kFirstNeighbourQuery = 100;
// Works the same way with tcpAddresses: handle 7003 is entry 3.
constexpr TcpAttempt kFirstTcpAttempt = 7000;

// Takes the next scripted answer, or repeats `then` once the queue has run out.
LinkHeard NextAnswer(std::deque<LinkHeard>& answers, LinkHeard then) {
    if (answers.empty()) return then;
    const LinkHeard answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace

int FindRoute(const std::uint8_t[4], RouteToAddress* route) {
    *route = Fake().route;
    return Fake().routeResult;
}

int InterfaceName(int interfaceIndex, char* name, std::size_t size) {
    const auto found = Fake().interfaceNames.find(interfaceIndex);
    // Beyond this check the buffer has room for at least the terminator; a longer name is cut to
    // fit and 0 is still returned.
    if (found == Fake().interfaceNames.end() || size == 0) return 1;
    std::snprintf(name, size, "%s", found->second.c_str());
    return 0;
}

void AddAddressCommand(const char* name, const std::uint8_t address[4],
                       const std::uint8_t netmask[4], char* command, std::size_t size) {
    const std::string text =
        std::string("add-address ") + name + " " + Dotted(address) + " " + Dotted(netmask);
    std::snprintf(command, size, "%s", text.c_str());
}

bool AddAddressNeedsAdministrator() {
    return Fake().addAddressNeedsAdministrator;
}

int PinnedInterfaceAddress(int interfaceIndex, std::uint8_t address[4]) {
    const auto found = Fake().pinnedAddresses.find(interfaceIndex);
    if (found == Fake().pinnedAddresses.end()) return 1;
    std::memcpy(address, found->second.data(), 4);
    return 0;
}

NeighbourQuery StartNeighbourQuery(const std::uint8_t address[4], int interfaceIndex) {
    Journal("ask-link " + Dotted(address) + " on " + std::to_string(interfaceIndex));
    if (Fake().failNeighbourStart) return kNoNeighbourQuery;
    Fake().neighbourAsked.push_back({address[0], address[1], address[2], address[3]});
    Fake().neighbourInterfaces.push_back(interfaceIndex);
    ++Fake().openNeighbourQueries;
    // The entry was just added, so its index is the size minus one.
    return kFirstNeighbourQuery + static_cast<NeighbourQuery>(Fake().neighbourAsked.size() - 1);
}

NeighbourQuery StartArpProbe(const std::uint8_t address[4], int interfaceIndex) {
    // A refused probe leaves no journal line, whereas StartNeighbourQuery journals before it can
    // fail.
    if (!Fake().arpProbeAllowed) return kNoNeighbourQuery;
    Journal("arp-probe " + Dotted(address) + " on " + std::to_string(interfaceIndex));
    Fake().probeInterfaces.push_back(interfaceIndex);
    ++Fake().openNeighbourQueries;
    return kFakeArpProbe;
}

LinkHeard PollNeighbourQuery(NeighbourQuery query) {
    // All probes share one handle and one answer queue, so the address asked plays no part, and
    // neighbourPolls is not raised.
    if (query == kFakeArpProbe) return NextAnswer(Fake().probeAnswers, Fake().probeAnswer);
    ++Fake().neighbourPolls;
    // A handle below the first one wraps to a huge index, which the bounds check then rejects.
    const std::size_t asked = static_cast<std::size_t>(query - kFirstNeighbourQuery);
    if (asked < Fake().neighbourAsked.size() && TakenByACamera(Fake().neighbourAsked[asked])) {
        return LinkHeard::Answered;
    }
    return NextAnswer(Fake().linkAnswers, Fake().linkAnswer);
}

void EndNeighbourQuery(NeighbourQuery query) {
    // Counts down for whatever handle is given, so call it once for each query that did start.
    --Fake().openNeighbourQueries;
    Journal(query == kFakeArpProbe ? "end-probe" : "end-link");
}

TcpAttempt StartTcpConnect(const std::uint8_t address[4], std::uint16_t port) {
    Journal("tcp " + Dotted(address) + ":" + std::to_string(port));
    if (Fake().failTcpStart) return kNoTcpAttempt;
    Fake().tcpAsked.push_back(Dotted(address) + ":" + std::to_string(port));
    ++Fake().openTcpAttempts;
    Fake().tcpAddresses.push_back({address[0], address[1], address[2], address[3]});
    return kFirstTcpAttempt + static_cast<TcpAttempt>(Fake().tcpAddresses.size() - 1);
}

TcpHeard PollTcpConnect(TcpAttempt attempt) {
    const std::size_t asked = static_cast<std::size_t>(attempt - kFirstTcpAttempt);
    // Checked before the script, so a camera's connection uses up none of tcpAnswers.
    if (asked < Fake().tcpAddresses.size() && TakenByACamera(Fake().tcpAddresses[asked])) {
        return TcpHeard::Connected;
    }
    if (Fake().tcpAnswers.empty()) return Fake().tcpAnswer;
    const TcpHeard heard = Fake().tcpAnswers.front();
    Fake().tcpAnswers.pop_front();
    return heard;
}

void EndTcpConnect(TcpAttempt attempt) {
    // An attempt that never started was not counted, so ending it must leave the count alone.
    if (attempt != kNoTcpAttempt) --Fake().openTcpAttempts;
}
