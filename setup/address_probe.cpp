#include "setup/address_probe.h"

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

// The same four attempts through the echo service of a PC that refuses the raw socket. The
// service waits for the answer itself and hands over only what answers its own requests.
int EchoServiceProbe(const char* addressText) {
    const EchoService service = OpenEchoService(OwnIdentifier());
    if (service == kNoEchoService) return 1;
    std::uint8_t destination[4] = {};
    if (!ProbeDestination(addressText, destination)) return EndEchoProbe(service, nullptr, 4);
    ProbeBuffer* sendBuffer = TakeBuffer();
    if (sendBuffer == nullptr) return EndEchoProbe(service, nullptr, 5);

    std::uint8_t* request = sendBuffer->data();
    FillEchoRequest(request, kEchoRequestSize);
    int validReplies = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        StampRequest(request, attempt);
        switch (ExchangeEcho(service, request, kEchoRequestSize, destination, kProbeTimeoutMs)) {
            case EchoOutcome::Timeout:
                continue;
            case EchoOutcome::Failed:
                return EndEchoProbe(service, sendBuffer, 7);
            case EchoOutcome::Reply:
                ++validReplies;
                break;
            case EchoOutcome::Other:
                break;
        }
        SleepMs(kPauseAfterDatagramMs);
    }
    return EndEchoProbe(service, sendBuffer, validReplies >= 1 ? 0 : 9);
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

    std::uint8_t* request = sendBuffer->data();
    FillEchoRequest(request, kEchoRequestSize);

    int validReplies = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        StampRequest(request, attempt);
        if (SendIcmp(socket, request, kEchoRequestSize, destination) < 0) {
            if (IsTimeoutError(LastSocketError())) continue;
            return EndProbe(socket, sendBuffer, receiveBuffer, 7);
        }
        const int received = ReceiveIcmp(socket, receiveBuffer->data(), receiveBuffer->size());
        if (received < 0) {
            if (IsTimeoutError(LastSocketError())) continue;
            return EndProbe(socket, sendBuffer, receiveBuffer, 8);
        }
        if (CheckEchoReply(receiveBuffer->data(), static_cast<std::size_t>(received)) == 0)
            ++validReplies;
        // Whatever the datagram was, it used up this attempt.
        SleepMs(kPauseAfterDatagramMs);
    }
    return EndProbe(socket, sendBuffer, receiveBuffer, validReplies >= 1 ? 0 : 9);
}

AddressUse DecideAddressUse(int probeResult, LinkAnswer link) {
    if (probeResult == 0 || link == LinkAnswer::Answered) return AddressUse::InUse;
    if (probeResult == 9 || link == LinkAnswer::Silent) return AddressUse::Free;
    return AddressUse::Unchecked;
}

int LinkInterfaceOf(const std::uint8_t address[4], bool* own) {
    *own = false;
    std::array<InterfaceAddress, kMaxInterfaceAddresses> list{};
    const int count = ListInterfaceAddresses(list.data(), static_cast<int>(list.size()));
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const InterfaceAddress& entry = list[static_cast<std::size_t>(i)];
        if (std::memcmp(entry.address, address, 4) == 0) *own = true;
        if (entry.loopback || found != 0) continue;
        // An interface without a mask has no subnet to hold the address.
        if (!IsNoAddress(entry.netmask) && InSubnetOf(address, entry)) found = entry.interfaceIndex;
    }
    return found;
}

namespace {

// Polls the link's answer until a host has answered or the link's time, counted from `start`,
// has passed. After four silent echo attempts that time is long over: one look then.
LinkAnswer AwaitLinkAnswer(NeighbourQuery query, std::uint32_t start) {
    for (;;) {
        const int answer = PollNeighbourQuery(query);
        if (answer > 0) return LinkAnswer::Answered;
        if (answer < 0) return LinkAnswer::NotAsked;
        if (TickCount() - start >= kLinkWaitMs) return LinkAnswer::Silent;
        SleepMs(kLinkPollMs);
    }
}

}  // namespace

AddressUse CheckAddressUse(const char* addressText) {
    const std::uint32_t start = TickCount();
    std::uint8_t destination[4] = {};
    NeighbourQuery query = kNoNeighbourQuery;
    bool own = false;
    if (ProbeDestination(addressText, destination)) {
        // Asked first, so that the link answers while the echo attempts run.
        const int link = LinkInterfaceOf(destination, &own);
        if (!own && link != 0) query = StartNeighbourQuery(destination, link);
    }
    const int probeResult = AddressProbe(addressText);
    LinkAnswer link = own ? LinkAnswer::Answered : LinkAnswer::NotAsked;
    if (query != kNoNeighbourQuery) {
        if (probeResult != 0) link = AwaitLinkAnswer(query, start);
        EndNeighbourQuery(query);
    }
    return DecideAddressUse(probeResult, link);
}
