#pragma once
// The BOOTP/DHCP message as the tool sends and receives it: the 236-byte header and exactly
// 256 bytes of options, 492 bytes in all. Every multi-byte field is in network byte order.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kOptionAreaSize = 256;
inline constexpr std::size_t kChaddrSize = 16;
inline constexpr std::size_t kTextSize = 80;  // addresses, MAC texts and state fields

using OptionArea = std::array<std::uint8_t, kOptionAreaSize>;

struct BootpMessage {
    std::uint8_t op;
    std::uint8_t htype;
    std::uint8_t hlen;
    std::uint8_t hops;
    std::array<std::uint8_t, 4> xid;
    std::array<std::uint8_t, 2> secs;
    std::array<std::uint8_t, 2> flags;
    std::array<std::uint8_t, 4> ciaddr;
    std::array<std::uint8_t, 4> yiaddr;
    std::array<std::uint8_t, 4> siaddr;
    std::array<std::uint8_t, 4> giaddr;
    std::array<std::uint8_t, kChaddrSize> chaddr;
    std::array<std::uint8_t, 64> sname;
    std::array<std::uint8_t, 128> file;
    OptionArea options;
};

// The wire layout is the struct's layout: byte arrays only, so no padding and no byte order.
static_assert(sizeof(BootpMessage) == 492);
static_assert(offsetof(BootpMessage, xid) == 4);
static_assert(offsetof(BootpMessage, secs) == 8);
static_assert(offsetof(BootpMessage, flags) == 10);
static_assert(offsetof(BootpMessage, ciaddr) == 12);
static_assert(offsetof(BootpMessage, yiaddr) == 16);
static_assert(offsetof(BootpMessage, siaddr) == 20);
static_assert(offsetof(BootpMessage, giaddr) == 24);
static_assert(offsetof(BootpMessage, chaddr) == 28);
static_assert(offsetof(BootpMessage, sname) == 44);
static_assert(offsetof(BootpMessage, file) == 108);
static_assert(offsetof(BootpMessage, options) == 236);
static_assert(alignof(BootpMessage) == 1);

inline constexpr std::uint8_t kBootRequest = 1;
inline constexpr std::uint8_t kBootReply = 2;
inline constexpr std::array<std::uint8_t, 4> kMagicCookie = {99, 130, 83, 99};

// Option codes, under the program's own names.
inline constexpr std::uint8_t DHCP_PAD_OPT = 0;
inline constexpr std::uint8_t DHCP_SUBNET_MASK = 1;
inline constexpr std::uint8_t DHCP_ROUTER_OPT = 3;
inline constexpr std::uint8_t DHCP_VENDER_SPEC = 43;
inline constexpr std::uint8_t DHCP_REQUIERED_IP_ADDR = 50;
inline constexpr std::uint8_t DHCP_MSG_TYPE = 53;
inline constexpr std::uint8_t DHCP_SERV_IDENTIFIER = 54;
inline constexpr std::uint8_t DHCP_AUTH_CHK = 128;
inline constexpr std::uint8_t DHCP_END_OPT = 255;

// Message types (the data byte of option 53).
inline constexpr std::uint8_t DHCP_DISCOVER = 1;
inline constexpr std::uint8_t DHCP_OFFER = 2;
inline constexpr std::uint8_t DHCP_REQUEST = 3;
inline constexpr std::uint8_t DHCP_DECLINE = 4;
inline constexpr std::uint8_t DHCP_ACK = 5;
inline constexpr std::uint8_t DHCP_NAK = 6;
inline constexpr std::uint8_t DHCP_RELEASE = 7;

// Multi-byte fields, read and written most significant byte first.
std::uint32_t ReadUint32(const std::array<std::uint8_t, 4>& field);
std::uint16_t ReadUint16(const std::array<std::uint8_t, 2>& field);

// True when the area begins with 63 82 53 63.
bool HasMagicCookie(const OptionArea& area);

// Looks up the first option `code` in the area. On success stores the option's length byte in
// `length`, copies its data into `destination` (whose capacity is `capacity` bytes) and returns 1.
// Returns 0, writing nothing, when the option is absent, a pad or end option comes first, the walk
// reaches position 256, the option's data run past byte 255 of the area, or its data are longer
// than the destination. An area without the magic cookie holds no options.
int FindOption(std::uint8_t code, const OptionArea& area, int& length, std::uint8_t* destination,
               std::size_t capacity);
// The same with the data lengths the caller accepts (OptionLength, protocol/options.h: at least
// `minimum`, at most `maximum` bytes, the maximum no more than the destination's capacity); the
// form above accepts 0 to `capacity`.
struct OptionLength;
int FindOption(std::uint8_t code, const OptionArea& area, int& length, std::uint8_t* destination,
               const OptionLength& accepted);

// Number of chaddr bytes that go into a hardware-address text: hlen, but never more than the 16
// bytes that chaddr holds, so a bogus hlen never reads past the field.
std::size_t HardwareAddressLength(const BootpMessage& message);

// The MAC text of a message: the first hlen bytes of chaddr as "%02X" then "-%02X" each.
// At most 16 bytes are taken (47 characters), so the text always fits the 80-byte buffer.
void MacText(const BootpMessage& message, char (&text)[kTextSize]);

// True for 0.0.0.0, which stands for no address.
bool IsNoAddress(const std::uint8_t address[4]);
// Four address bytes as dotted decimal ("%d.%d.%d.%d").
void AddressText(const std::uint8_t address[4], char (&text)[kTextSize]);
// The four parts of a dotted-quad text as written: each one to three decimal digits, joined by
// dots, and nothing else. The one reading of address texts, for every caller.
struct AddressParts {
    std::size_t length[4];
    int value[4];  // 0 to 999: the caller decides what is too large
};
bool SplitAddress(const char* text, AddressParts& parts);
// Parses a dotted quad of four decimal parts 0 to 255 into network-order bytes.
// Returns false (and leaves `address` zero) for anything else.
bool ParseAddress(const char* text, std::uint8_t address[4]);
