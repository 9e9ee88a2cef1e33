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

int AddressProbe(const char* addressText) {
    const SocketHandle socket = OpenRawIcmpSocket();
    if (socket == kNoSocket) return 1;
    if (SetReceiveTimeout(socket, kProbeTimeoutMs) != 0)
        return EndProbe(socket, nullptr, nullptr, 2);
    if (SetSendTimeout(socket, kProbeTimeoutMs) != 0) return EndProbe(socket, nullptr, nullptr, 3);

    std::uint8_t destination[4] = {};
    // A dotted quad is read as the offer reads it (every part decimal, leading zeros too), so
    // that the very address the device will be given is pinged; other texts are resolved.
    if (!ParseAddress(addressText, destination) &&
        ResolveProbeTarget(addressText, destination) != 0)
        return EndProbe(socket, nullptr, nullptr, 4);

    ProbeBuffer* sendBuffer = TakeBuffer();
    if (sendBuffer == nullptr) return EndProbe(socket, nullptr, nullptr, 5);
    ProbeBuffer* receiveBuffer = TakeBuffer();
    if (receiveBuffer == nullptr) return EndProbe(socket, sendBuffer, nullptr, 6);

    std::uint8_t* request = sendBuffer->data();
    FillEchoRequest(request, kEchoRequestSize);

    int validReplies = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        PutLowFirst16(request + kChecksumOffset, 0);
        PutLowFirst32(request + kTimeStampOffset, TickCount());
        PutLowFirst16(request + kSequenceOffset, static_cast<std::uint16_t>(attempt));
        const std::uint16_t checksum = InternetChecksum(request, kEchoRequestSize);
        request[kChecksumOffset] = static_cast<std::uint8_t>(checksum >> 8);
        request[kChecksumOffset + 1] = static_cast<std::uint8_t>(checksum & 0xFF);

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
