#include "check/address_check.h"

#include <array>
#include <cstring>
#include <new>

#include "platform/net.h"
#include "platform/system.h"
#include "protocol/bootp_message.h"

namespace {

constexpr std::uint8_t kEchoRequestType = 8;
constexpr std::uint8_t kEchoReplyType = 0;
constexpr std::uint8_t kEchoDataByte = 0x45;
constexpr std::size_t kProbeBufferSize = 1024;
constexpr unsigned kProbeTimeoutMs = 1000;
constexpr unsigned kPauseAfterDatagramMs = 1000;
constexpr int kAttempts = 4;

constexpr std::size_t kChecksumOffset = 2;
constexpr std::size_t kIdentifierOffset = 4;
constexpr std::size_t kSequenceOffset = 6;
constexpr std::size_t kTimeStampOffset = 8;
constexpr std::size_t kDataOffset = 12;
// Where an IPv4 header holds its source address.
constexpr std::size_t kSourceOffset = 12;

// Identifier and sequence number go low byte first, not in network order: the reply check
// reads the identifier back the same way.
void PutLowFirst16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLowFirst32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t OwnIdentifier() {
    return static_cast<std::uint16_t>(ProcessId() & 0xFFFF);
}

// The two 1024-byte zero-filled buffers of one probe; a failed allocation is a result of its
// own, so they are taken without throwing.
using ProbeBuffer = std::array<std::uint8_t, kProbeBufferSize>;
ProbeBuffer* TakeBuffer() {
    auto* buffer = new (std::nothrow) ProbeBuffer;
    if (buffer != nullptr) buffer->fill(0);
    return buffer;
}

int EndProbe(SocketHandle socket, ProbeBuffer* sendBuffer, ProbeBuffer* receiveBuffer, int result) {
    delete receiveBuffer;
    delete sendBuffer;
    CloseSocket(socket);
    return result;
}

}  // namespace

void FillEchoRequest(std::uint8_t* buffer, std::size_t length) {
    if (length < kDataOffset) return;
    buffer[0] = kEchoRequestType;
    buffer[1] = 0;
    PutLowFirst16(buffer + kChecksumOffset, 0);
    PutLowFirst16(buffer + kIdentifierOffset, OwnIdentifier());
    PutLowFirst16(buffer + kSequenceOffset, 0);
    std::memset(buffer + kDataOffset, kEchoDataByte, length - kDataOffset);
}

std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t length) {
    // Words are summed as they lie in memory, first byte high; the sum is stored back the same
    // way, so the field is right on the wire whatever the machine's byte order.
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += (static_cast<std::uint32_t>(bytes[i]) << 8) | bytes[i + 1];
    if (i < length) sum += static_cast<std::uint32_t>(bytes[i]) << 8;
    while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

int CheckEchoReply(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) return 1;
    const std::size_t h = 4u * (bytes[0] & 0x0F);
    if (length < h + 8) return 1;
    if (bytes[h] != kEchoReplyType) return 2;
    const std::uint16_t identifier = static_cast<std::uint16_t>(bytes[h + 4] | (bytes[h + 5] << 8));
    if (identifier != OwnIdentifier()) return 3;
    return 0;
}

int CheckEchoReplyFrom(const std::uint8_t* bytes, std::size_t length, const std::uint8_t probed[4],
                       int lastSequence) {
    constexpr std::size_t kSmallestIpHeader = 20;
    constexpr std::size_t kSourceOffset = 12;
    if (length == 0 || 4u * (bytes[0] & 0x0F) < kSmallestIpHeader) return 1;
    const int reply = CheckEchoReply(bytes, length);
    if (reply != 0) return reply;
    if (std::memcmp(bytes + kSourceOffset, probed, 4) != 0) return 4;
    const std::size_t h = 4u * (bytes[0] & 0x0F);
    const int sequence = bytes[h + kSequenceOffset] | (bytes[h + kSequenceOffset + 1] << 8);
    return sequence <= lastSequence ? 0 : 5;
}

namespace {

// Stamps attempt `attempt` into the request: sequence number, time stamp and checksum.
void StampRequest(std::uint8_t* request, int attempt) {
    PutLowFirst16(request + kChecksumOffset, 0);
    PutLowFirst32(request + kTimeStampOffset, TickCount());
    PutLowFirst16(request + kSequenceOffset, static_cast<std::uint16_t>(attempt));
    const std::uint16_t checksum = InternetChecksum(request, kEchoRequestSize);
    request[kChecksumOffset] = static_cast<std::uint8_t>(checksum >> 8);
    request[kChecksumOffset + 1] = static_cast<std::uint8_t>(checksum & 0xFF);
}

// A dotted quad is read as the offer reads it (every part decimal, leading zeros too), so
// that the very address the device will be given is checked; other texts are resolved.
bool ProbeDestination(const char* addressText, std::uint8_t destination[4]) {
    return ParseAddress(addressText, destination) ||
           ResolveProbeTarget(addressText, destination) == 0;
}

int EndEchoProbe(EchoService service, ProbeBuffer* sendBuffer, int result) {
    delete sendBuffer;
    CloseEchoService(service);
    return result;
}

// What one attempt gave, or the probe's result where the attempt ends the probe.
struct Attempt {
    EchoOutcome outcome;
    int endsProbeWith = 0;         // the probe's result; 0 when the probe goes on
    bool hostUnreachable = false;  // Other: a router told that nobody holds the address
};

// The four attempts of a probe, each `exchange(request)` with the request stamped for it. A
// time-out or a failure uses up its attempt at once; whatever came back is followed by the
// pause. One valid reply is enough; an attempt may end the probe with its own result, and four
// failed attempts are no check.
template <typename Exchange>
int RunEchoAttempts(std::uint8_t* request, Exchange exchange) {
    FillEchoRequest(request, kEchoRequestSize);
    int validReplies = 0;
    int failedAttempts = 0;
    bool unreachable = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        StampRequest(request, attempt);
        const Attempt result = exchange(request);
        if (result.endsProbeWith != 0) return result.endsProbeWith;
        switch (result.outcome) {
            case EchoOutcome::Timeout:
                continue;
            case EchoOutcome::Failed:
                ++failedAttempts;
                continue;
            case EchoOutcome::Reply:
                ++validReplies;
                break;
            case EchoOutcome::Other:
                if (result.hostUnreachable) unreachable = true;
                break;
        }
        SleepMs(kPauseAfterDatagramMs);
    }
    if (validReplies >= 1) return 0;
    if (failedAttempts == kAttempts) return 7;
    return unreachable ? 10 : 9;
}

// The same four attempts through the echo service of a PC that refuses the raw socket. The
// service waits for the answer itself and hands over only what answers its own requests. An
// attempt that fails only ends itself, as a time-out does.
int EchoServiceProbe(const char* addressText) {
    const EchoService service = OpenEchoService(OwnIdentifier());
    if (service == kNoEchoService) return 1;
    std::uint8_t destination[4] = {};
    if (!ProbeDestination(addressText, destination)) return EndEchoProbe(service, nullptr, 4);
    ProbeBuffer* sendBuffer = TakeBuffer();
    if (sendBuffer == nullptr) return EndEchoProbe(service, nullptr, 5);

    const int result = RunEchoAttempts(sendBuffer->data(), [&](const std::uint8_t* request) {
        return Attempt{
            ExchangeEcho(service, request, kEchoRequestSize, destination, kProbeTimeoutMs)};
    });
    return EndEchoProbe(service, sendBuffer, result);
}

// The sequence number of the attempt that `request` is stamped for.
int SequenceOf(const std::uint8_t* request) {
    return request[kSequenceOffset] | (request[kSequenceOffset + 1] << 8);
}

// One attempt on the raw socket: the request out, then datagrams in until this probe's reply
// or the end of the attempt's second. The raw socket hears all ICMP that reaches the PC, the
// replies to the other checks running beside this one too: a datagram that is not this probe's
// reply is passed over and uses up nothing. A send or receive that fails other than by its
// time-out ends the probe.
Attempt ExchangeOnRawSocket(SocketHandle socket, const std::uint8_t* request,
                            const std::uint8_t destination[4], ProbeBuffer& receiveBuffer) {
    if (SendIcmp(socket, request, kEchoRequestSize, destination) < 0)
        return IsTimeoutError(LastSocketError()) ? Attempt{EchoOutcome::Timeout}
                                                 : Attempt{EchoOutcome::Failed, 7};
    const std::uint32_t sent = TickCount();
    for (;;) {
        const std::uint32_t spent = TickCount() - sent;
        if (spent >= kProbeTimeoutMs) return Attempt{EchoOutcome::Timeout};
        // The receive waits only for what is left of the attempt (never 0: that is no limit).
        if (SetReceiveTimeout(socket, kProbeTimeoutMs - spent) != 0)
            return Attempt{EchoOutcome::Failed, 2};
        const int received = ReceiveIcmp(socket, receiveBuffer.data(), receiveBuffer.size());
        if (received < 0)
            return IsTimeoutError(LastSocketError()) ? Attempt{EchoOutcome::Timeout}
                                                     : Attempt{EchoOutcome::Failed, 8};
        const std::size_t length = static_cast<std::size_t>(received);
        if (CheckEchoReplyFrom(receiveBuffer.data(), length, destination, SequenceOf(request)) == 0)
            return Attempt{EchoOutcome::Reply};
        // A router's word that nobody holds the address ends the attempt as well. The PC's own
        // stack says the same of an address on its link that nobody answered ARP for: that is
        // the silence the echo heard already, not a router's word.
        if (IsHostUnreachableFor(receiveBuffer.data(), length, destination) &&
            !IsAddressOfThisPc(receiveBuffer.data() + kSourceOffset))
            return Attempt{EchoOutcome::Other, 0, true};
    }
}

}  // namespace

int AddressProbe(const char* addressText) {
    const SocketHandle socket = OpenRawIcmpSocket();
    if (socket == kNoSocket) return EchoServiceProbe(addressText);
    if (SetReceiveTimeout(socket, kProbeTimeoutMs) != 0)
        return EndProbe(socket, nullptr, nullptr, 2);
    if (SetSendTimeout(socket, kProbeTimeoutMs) != 0) return EndProbe(socket, nullptr, nullptr, 3);

    std::uint8_t destination[4] = {};
    if (!ProbeDestination(addressText, destination)) return EndProbe(socket, nullptr, nullptr, 4);

    ProbeBuffer* sendBuffer = TakeBuffer();
    if (sendBuffer == nullptr) return EndProbe(socket, nullptr, nullptr, 5);
    ProbeBuffer* receiveBuffer = TakeBuffer();
    if (receiveBuffer == nullptr) return EndProbe(socket, sendBuffer, nullptr, 6);

    const int result = RunEchoAttempts(sendBuffer->data(), [&](const std::uint8_t* request) {
        return ExchangeOnRawSocket(socket, request, destination, *receiveBuffer);
    });
    return EndProbe(socket, sendBuffer, receiveBuffer, result);
}

EchoFinding EchoFindingOf(int probeResult) {
    if (probeResult == 0) return EchoFinding::Reply;
    return probeResult == 9 || probeResult == 10 ? EchoFinding::Silent : EchoFinding::NotMade;
}

bool IsHostUnreachableFor(const std::uint8_t* bytes, std::size_t length,
                          const std::uint8_t address[4]) {
    if (length < 1) return false;
    const std::size_t h = 4u * (bytes[0] & 0x0Fu);
    // The ICMP header (8 bytes), then the IPv4 header of the datagram that could not be
    // delivered: at least 20 bytes, its destination at 16.
    if (h < 20 || length < h + 8 + 20) return false;
    if (bytes[h] != 3 || bytes[h + 1] != 1) return false;
    const std::uint8_t* original = bytes + h + 8;
    return original[9] == 1 && std::memcmp(original + 16, address, 4) == 0;
}

AddressUse DecideAddressUse(EchoFinding echo, LinkAnswer link) {
    if (echo == EchoFinding::Reply || link == LinkAnswer::Answered) return AddressUse::InUse;
    if (echo == EchoFinding::Silent || link == LinkAnswer::Silent) return AddressUse::Free;
    return AddressUse::Unchecked;
}

namespace {

// What the interface list tells about an address.
struct AddressOnLinks {
    bool own = false;         // one of the PC's own addresses
    int subnetInterface = 0;  // the interface whose subnet holds it (not a loopback one)
};

AddressOnLinks FindOnLinks(const std::uint8_t address[4], const InterfaceAddress* list, int count) {
    AddressOnLinks found;
    for (int i = 0; i < count; ++i) {
        const InterfaceAddress& entry = list[i];
        if (std::memcmp(entry.address, address, 4) == 0) found.own = true;
        if (entry.loopback || found.subnetInterface != 0) continue;
        // An interface without a mask has no subnet to hold the address.
        if (!IsNoAddress(entry.netmask) && InSubnetOf(address, entry))
            found.subnetInterface = entry.interfaceIndex;
    }
    return found;
}

bool ResolvesNothing(int interfaceIndex, const InterfaceAddress* list, int count) {
    for (int i = 0; i < count; ++i)
        if (list[i].interfaceIndex == interfaceIndex && (list[i].noArp || list[i].loopback))
            return true;
    return false;
}

}  // namespace

int LinkInterfaceOf(const std::uint8_t address[4], bool* own) {
    std::array<InterfaceAddress, kMaxInterfaceAddresses> list{};
    const int count = ListInterfaceAddresses(list.data(), static_cast<int>(list.size()));
    const AddressOnLinks found = FindOnLinks(address, list.data(), count);
    *own = found.own;
    return found.subnetInterface;
}

bool IsAddressOfThisPc(const std::uint8_t address[4]) {
    bool own = false;
    LinkInterfaceOf(address, &own);
    return own;
}

AddressCheckPlan PlanAddressCheck(const std::uint8_t address[4], int cameraInterface,
                                  bool behindRelay) {
    std::array<InterfaceAddress, kMaxInterfaceAddresses> list{};
    const int count = ListInterfaceAddresses(list.data(), static_cast<int>(list.size()));
    const AddressOnLinks found = FindOnLinks(address, list.data(), count);
    AddressCheckPlan plan{};
    plan.own = found.own;
    if (behindRelay) {
        // The camera's segment lies behind the agent's router: the echo is routed there, and
        // the request came in by whichever card leads to that router.
        plan.echo = !plan.own;
        return plan;
    }

    RouteToAddress route{};
    const int routed = FindRoute(address, &route);
    // An echo that leaves by another card than the camera's says nothing about the camera's
    // segment. Where the route is missing the echo fails by itself; where it is unknown the
    // echo is sent as it always was.
    plan.echo = cameraInterface == 0 || routed != 0 || route.interfaceIndex == cameraInterface;

    const int link = cameraInterface != 0 ? cameraInterface : found.subnetInterface;
    if (plan.own || link == 0 || ResolvesNothing(link, list.data(), count)) return plan;
    plan.linkInterface = link;
    plan.arpProbe = true;
    // The system resolves the address only on the link its route reaches it by, straight.
    if (routed == 0)
        plan.systemResolve = route.onLink && route.interfaceIndex == link;
    else if (routed < 0)
        plan.systemResolve = found.subnetInterface == link;
    return plan;
}

namespace {

constexpr std::size_t kLinkQuestions = 2;

// Polls the link's questions until a host has answered or the link's time, counted from
// `start`, has passed. After four silent echo attempts that time is long over: one look then.
// A question that cannot tell is left out; none left, and nothing was asked.
LinkAnswer AwaitLinkAnswer(const std::array<NeighbourQuery, kLinkQuestions>& questions,
                           std::uint32_t start) {
    std::array<bool, kLinkQuestions> open{};
    for (std::size_t i = 0; i < kLinkQuestions; ++i) open[i] = questions[i] != kNoNeighbourQuery;
    for (;;) {
        bool asking = false;
        bool anyOpen = false;
        for (std::size_t i = 0; i < kLinkQuestions; ++i) {
            if (!open[i]) continue;
            const LinkHeard heard = PollNeighbourQuery(questions[i]);
            if (heard == LinkHeard::Answered) return LinkAnswer::Answered;
            if (heard == LinkHeard::Unknown) {
                open[i] = false;
                continue;
            }
            anyOpen = true;
            if (heard == LinkHeard::Asking) asking = true;
        }
        if (!anyOpen) return LinkAnswer::NotAsked;
        if (TickCount() - start >= kLinkWaitMs)
            return asking ? LinkAnswer::Silent : LinkAnswer::NotAsked;
        SleepMs(kLinkPollMs);
    }
}

}  // namespace

AddressUse CheckAddressUse(const char* addressText, int cameraInterface, bool behindRelay) {
    const std::uint32_t start = TickCount();
    std::uint8_t destination[4] = {};
    AddressCheckPlan plan{};
    plan.echo = true;
    std::array<NeighbourQuery, kLinkQuestions> questions = {kNoNeighbourQuery, kNoNeighbourQuery};
    if (ProbeDestination(addressText, destination)) {
        plan = PlanAddressCheck(destination, cameraInterface, behindRelay);
        // Asked first, so that the link answers while the echo attempts run.
        if (plan.arpProbe) questions[0] = StartArpProbe(destination, plan.linkInterface);
        if (plan.systemResolve) questions[1] = StartNeighbourQuery(destination, plan.linkInterface);
    }
    const int probe = plan.echo ? AddressProbe(addressText) : 1;
    const EchoFinding echo = plan.echo ? EchoFindingOf(probe) : EchoFinding::NotMade;
    if (behindRelay) {
        // Behind a router only its word counts: its "host unreachable" for the address says
        // that it asked ARP on the camera's segment and nobody answered. An echo that nobody
        // answered says nothing: the router or a host's firewall may drop echo.
        if (plan.own || echo == EchoFinding::Reply) return AddressUse::InUse;
        return probe == 10 ? AddressUse::Free : AddressUse::Unchecked;
    }
    LinkAnswer link = plan.own ? LinkAnswer::Answered : LinkAnswer::NotAsked;
    const bool asked = questions[0] != kNoNeighbourQuery || questions[1] != kNoNeighbourQuery;
    if (asked && echo != EchoFinding::Reply) link = AwaitLinkAnswer(questions, start);
    for (NeighbourQuery question : questions)
        if (question != kNoNeighbourQuery) EndNeighbourQuery(question);
    return DecideAddressUse(echo, link);
}

bool UncheckedAddressConsent::Allows(AddressUse use, const std::function<bool()>& ask) {
    if (use != AddressUse::Unchecked) return use == AddressUse::Free;
    if (!answered_ && ask) {
        yes_ = ask();
        answered_ = true;
    }
    return answered_ && yes_;
}
