#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "platform/system.h"
#include "protocol/device_tag.h"
#include "protocol/options.h"

namespace {

char logFilePath[kPathSize];
bool logStarted = false;
// The first record of this run that did not reach the file: noted, and still to be told.
bool failureNoted = false;
bool failureUntold = false;
// The records of this run that did not reach the file whole.
int lostRecords = 0;
LogFault firstFault{};

}  // namespace

void UsePacketLogFile(const char* path) {
    // The path may be the one held now.
    char newPath[kPathSize] = {};
    const std::size_t length = std::strlen(path);
    if (length < sizeof newPath) std::memcpy(newPath, path, length);
    std::memcpy(logFilePath, newPath, sizeof newPath);
    logStarted = false;
    failureNoted = false;
    failureUntold = false;
    lostRecords = 0;
    firstFault = {};
}

const char* TakeFirstLogFailure() {
    if (!failureUntold) return nullptr;
    failureUntold = false;
    return logFilePath;
}

int LostLogRecords() {
    return lostRecords;
}

LogFault FirstLogFault() {
    return firstFault;
}

const char* PacketLogPath() {
    return logFilePath;
}

bool PacketLogStarted() {
    return logStarted;
}

namespace {

constexpr std::array<const char*, 2> kVerdictTexts = {"Not a client of LX-Server.",
                                                      "A client of LX-Server."};
constexpr char kCookieLine[] = "including `Magic cookie'!!!\r\n";
constexpr char kPasswordMask[] = "********";

// Codes 0 to 61 in order; 128 and 255 are looked up on their own.
constexpr std::array<const char*, 62> kOptionNames = {
    "DHCP_PAD_OPT",
    "DHCP_SUBNET_MASK",
    "DHCP_TIME_OFFSET",
    "DHCP_ROUTER_OPT",
    "DHCP_TIME_SERV_OPT",
    "DHCP_NAME_SERV_OPT",
    "DHCP_DNS_SERV_OPT",
    "DHCP_LOG_SERV_OPT",
    "DHCP_COOKIE_SERV_OPT",
    "DHCP_LPR_SERV_OPT",
    "DHCP_IMPRESS_SERV_OPT",
    "DHCP_RESRC_LOC_SERV_OPT",
    "DHCP_HOST_NAME",
    "DHCP_BOOT_FILE_SIZE",
    "DHCP_MERIT_DUMP_FILE",
    "DHCP_DOMAIN_NAME",
    "DHCP_SWAP_SERV",
    "DHCP_ROOT_PATH",
    "DHCP_EXT_PATH",
    "DHCP_IP_FORWARD",
    "DHCP_NON_LOCAL_SRC_ROUTE",
    "DHCP_POLICY_FILTER_OPT",
    "DHCP_MAX_DATA_REAS_SIZE",
    "DHCP_DEF_IP_TTL",
    "DHCP_PATH_MTU_TIMEOUT_OPT",
    "DHCP_PATH_MTU_PLAT_TBL_OPT",
    "DHCP_IF_MTU_OPT",
    "DHCP_ALL_SUBNET_LOCAL_OPT",
    "DHCP_BROADCAST_ADDR_OPT",
    "DHCP_PERF_MASK_DISCVR_OPT",
    "DHCP_MASK_SUPPLIER_OPT",
    "DHCP_PERF_ROUTER_DISCVR_OPT",
    "DHCP_ROUTER_SOLIC_ADDR_OPT",
    "DHCP_STATIC_ROUTE_OPT",
    "DHCP_TRAIL_ENC_OPT",
    "DHCP_ARP_CACHE_TIMEOUT_OPT",
    "DHCP_ETHER_ENC_OPT",
    "DHCP_TCP_DEF_TTL_OPT",
    "DHCP_TCP_KEEPALIVE_INT_OPT",
    "DHCP_TCP_KEEPALIVE_GRB_OPT",
    "DHCP_NIS_DOMAIN_OPT",
    "DHCP_NIS_SERV_OPT",
    "DHCP_NET_TIME_PROTOSERV_OPT",
    "DHCP_VENDER_SPEC",
    "DHCP_NBT_NAME_SERV_OPT",
    "DHCP_NBT_DATA_DIST_SERV_OPT",
    "DHCP_NBT_NODE_TYPE_OPT",
    "DHCP_NBT_SCOPE_OPT",
    "DHCP_XWINSYS_FONT_SERV_OPT",
    "DHCP_XWINSYS_DISP_MGR_OPT",
    "DHCP_REQUIERED_IP_ADDR",
    "DHCP_IP_ADDR_LEASE_TIME",
    "DHCP_OPT_OVERLOAD",
    "DHCP_MSG_TYPE",
    "DHCP_SERV_IDENTIFIER",
    "DHCP_PARAM_REQ_LIST",
    "DHCP_MESSAGE",
    "DHCP_MAX_MSG_SIZE",
    "DHCP_RENEW_TIME_VAL",
    "DHCP_REBIND_TIME_VAL",
    "DHCP_CLASS_IDENTIFIER",
    "DHCP_CLIENT_IDENTIFIER",
};

constexpr std::array<const char*, 7> kMessageTypeNames = {
    "(DHCP_DISCOVER)", "(DHCP_OFFER)", "(DHCP_REQUEST)", "(DHCP_DECLINE)",
    "(DHCP_ACK)",      "(DHCP_NAK)",   "(DHCP_RELEASE)",
};

constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The record is put together by a few plain appenders rather than by printf formatting, which
// cost most of the receive path's time. Each keeps to the buffer: what does not fit is cut, and
// the last byte of the buffer always stays zero. Lines end in CR LF, as the file takes them on
// every platform: the bytes on disk do not depend on the C library's text mode, and the record
// is written as it stands.
[[gnu::always_inline]] inline void AppendChars(LogRecord& record, const char* text,
                                               std::size_t count) {
    const std::size_t room = sizeof record.text - record.length;
    if (room <= 1) return;
    count = std::min(count, room - 1);
    std::memcpy(record.text + record.length, text, count);
    record.length += count;
    record.text[record.length] = '\0';
}

// Inlined, so that the length of a literal is known when compiling.
[[gnu::always_inline]] inline void AppendText(LogRecord& record, const char* text) {
    AppendChars(record, text, std::strlen(text));
}

template <std::size_t N>
[[gnu::always_inline]] inline void AppendLiteral(LogRecord& record, const char (&text)[N]) {
    AppendChars(record, text, N - 1);
}

// Text of at most `limit` bytes, up to its first zero byte (printf's "%.*s"). A line feed in it
// reaches the file as CR LF, as every line feed of a record does.
void AppendBounded(LogRecord& record, const char* text, std::size_t limit) {
    const void* zero = std::memchr(text, 0, limit);
    const char* const end = zero ? static_cast<const char*>(zero) : text + limit;
    while (text < end) {
        const auto* lineFeed = static_cast<const char*>(std::memchr(text, '\n', end - text));
        if (!lineFeed) {
            AppendChars(record, text, end - text);
            return;
        }
        AppendChars(record, text, lineFeed - text);
        AppendChars(record, "\r\n", 2);
        text = lineFeed + 1;
    }
}

// Unsigned decimal, at least `width` digits with leading zeros ("%u", "%lu", "%02d").
void AppendDecimal(LogRecord& record, unsigned long value, std::size_t width = 1) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || count < width);
    AppendChars(record, digits + sizeof digits - count, count);
}

// Signed decimal, at least `width` characters with zeros after the sign ("%d", "%02d").
void AppendSigned(LogRecord& record, long value, std::size_t width = 1) {
    if (value < 0) {
        AppendChars(record, "-", 1);
        AppendDecimal(record, 0UL - static_cast<unsigned long>(value), width > 1 ? width - 1 : 1);
        return;
    }
    AppendDecimal(record, static_cast<unsigned long>(value), width);
}

void AppendTwoDigits(LogRecord& record, int value) {
    if (value < 0 || value > 99) {
        AppendSigned(record, value, 2);
        return;
    }
    const char digits[2] = {static_cast<char>('0' + value / 10),
                            static_cast<char>('0' + value % 10)};
    AppendChars(record, digits, 2);
}

// Lower-case hex, at least two digits ("%02x").
void AppendLowerHex(LogRecord& record, unsigned value) {
    constexpr char kDigits[] = "0123456789abcdef";
    char digits[8];
    std::size_t count = 0;
    do {
        digits[sizeof digits - 1 - count++] = kDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0 || count < 2);
    AppendChars(record, digits + sizeof digits - count, count);
}

// " XX\0" for every byte value: two upper-case hex digits after a space.
constexpr auto kHexTexts = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::array<char, 4>, 256> texts{};
    for (std::size_t byte = 0; byte < texts.size(); ++byte)
        texts[byte] = {' ', kDigits[byte >> 4], kDigits[byte & 0x0F], '\0'};
    return texts;
}();

// " 00" eight times: the text of eight zero bytes.
constexpr char kEightZeroTexts[] = " 00 00 00 00 00 00 00 00";

// Appends " XX" for each of `count` bytes. The option dump writes up to 312 bytes per record
// this way, most of them the pad bytes behind the options.
void AppendHexBytes(LogRecord& record, const std::uint8_t* bytes, std::size_t count) {
    if (sizeof record.text - record.length > 3 * count) {
        char* at = record.text + record.length;
        // Four bytes a time, each text's zero overwritten by the next.
        const auto one = [&at](std::uint8_t byte) {
            std::memcpy(at, kHexTexts[byte].data(), 4);
            at += 3;
        };
        std::size_t i = 0;
        for (; count - i >= 8; i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, bytes + i, 8);
            if (eight == 0) {
                std::memcpy(at, kEightZeroTexts, 24);
                at += 24;
            } else {
                for (std::size_t j = 0; j < 8; ++j) one(bytes[i + j]);
            }
        }
        for (; i < count; ++i) one(bytes[i]);
        *at = '\0';
        record.length += 3 * count;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) AppendChars(record, kHexTexts[bytes[i]].data(), 3);
}

// A fresh record buffer, or null when none is to be had. It is not cleared: every appender
// keeps the text terminated, and nothing reads past its length.
LogRecordPtr ObtainRecord() {
    LogRecordPtr record(new (std::nothrow) LogRecord);
    if (record) {
        record->text[0] = '\0';
        record->length = 0;
    }
    return record;
}

const char* NameOrUnknown(const char* const* names, std::size_t count, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < count ? names[index] : "???";
}

// The asctime layout, but with the day always in two digits ("Sat Dec 05 09:07:03 2026").
void AppendTimeStamp(LogRecord& record) {
    const LocalTime now = CurrentLocalTime();
    AppendText(record, NameOrUnknown(kDayNames.data(), kDayNames.size(), now.weekday));
    AppendLiteral(record, " ");
    AppendText(record, NameOrUnknown(kMonthNames.data(), kMonthNames.size(), now.month - 1));
    AppendLiteral(record, " ");
    AppendTwoDigits(record, now.day);
    AppendLiteral(record, " ");
    AppendTwoDigits(record, now.hour);
    AppendLiteral(record, ":");
    AppendTwoDigits(record, now.minute);
    AppendLiteral(record, ":");
    AppendTwoDigits(record, now.second);
    AppendLiteral(record, " ");
    AppendSigned(record, now.year);
    AppendLiteral(record, "\r\n");
}

void AppendHead(LogRecord& record, const BootpMessage& message) {
    AppendTimeStamp(record);
    AppendLiteral(record, " --- ");
    if (message.op == kBootRequest)
        AppendLiteral(record, "op(1) : BOOTP/DHCP Request\r\n");
    else if (message.op == kBootReply)
        AppendLiteral(record, "op(2) : BOOTP/DHCP Reply\r\n");
    else {
        AppendLiteral(record, "op(");
        AppendDecimal(record, message.op);
        AppendLiteral(record, ") : BOOTP/DHCP unkown \r\n");
    }
}

// "label : text" and the line end
void AppendLine(LogRecord& record, const char* label, const char* text) {
    AppendText(record, label);
    AppendLiteral(record, " : ");
    AppendText(record, text);
    AppendLiteral(record, "\r\n");
}

void AppendAddressLine(LogRecord& record, const char* label, const std::uint8_t address[4]) {
    char text[kTextSize];
    AddressText(address, text);
    AppendLine(record, label, text);
}

void AppendMacLine(LogRecord& record, const BootpMessage& message) {
    char text[kTextSize];
    MacText(message, text);  // at most 16 bytes of chaddr, however large hlen is
    AppendLine(record, "Client Hardware(MAC) address", text);
}

void AppendDecimalLine(LogRecord& record, const char* label, unsigned long value) {
    AppendText(record, label);
    AppendLiteral(record, " : ");
    AppendDecimal(record, value);
    AppendLiteral(record, "\r\n");
}

void AppendFlagsLine(LogRecord& record, unsigned flags) {
    AppendLiteral(record, "broadcast flag : ");
    AppendLowerHex(record, flags);
    AppendLiteral(record, "\r\n");
}

// One open, one write, one close. False when the open failed.
bool WriteToFile(const LogRecord& record, bool truncate) {
    const RecordWrite written = WriteWholeRecord(logFilePath, record.text, record.length, truncate);
    if (written.fault != FileFault::None && logFilePath[0] != '\0') ++lostRecords;
    if (written.fault != FileFault::None && logFilePath[0] != '\0' && !failureNoted) {
        failureNoted = true;
        failureUntold = true;
        firstFault = {written.fault, written.code};
    }
    return written.opened;
}

}  // namespace

const char* OptionCodeName(std::uint8_t code) {
    if (code < kOptionNames.size()) return kOptionNames[code];
    if (code == DHCP_AUTH_CHK) return "DHCP_AUTH_CHK";
    if (code == DHCP_END_OPT) return "DHCP_END_OPT";
    return "unknown code";
}

const char* MessageTypeName(std::uint8_t type) {
    if (type >= 1 && type <= kMessageTypeNames.size()) return kMessageTypeNames[type - 1];
    return "(undefined type)";
}

namespace {

// The end of a dump line: the arrow, the option's name and what follows the name.
void AppendOptionTail(LogRecord& record, std::uint8_t code, const char* suffix = "") {
    AppendLiteral(record, " ---> ");
    AppendText(record, OptionCodeName(code));
    AppendText(record, suffix);
    AppendLiteral(record, "\r\n");
}

}  // namespace

void DumpOptionArea(LogRecord& record, const OptionArea& area, bool maskVendorData) {
    std::size_t i = 0;
    if (HasMagicCookie(area)) {
        AppendLiteral(record, "\r\n\t:");
        AppendHexBytes(record, area.data(), 4);
        AppendLiteral(record, " ---> Magic cookie\r\n");
        i = 4;
    }
    while (i < kOptionAreaSize) {
        const std::uint8_t code = area[i];
        if (code == DHCP_PAD_OPT) {
            // Everything from the first pad byte on is shown raw, whatever it holds.
            AppendLiteral(record, "\t:");
            AppendHexBytes(record, area.data() + i, kOptionAreaSize - i);
            AppendOptionTail(record, DHCP_PAD_OPT);
            return;
        }
        // The end option is one byte, and the walk goes on behind it; every other entry is read
        // as the option finder reads it, and shown as far as the area reaches.
        const OptionView entry = ReadOptionHeader(area, i);
        const std::size_t entryEnd = entry.End();
        // The type named is the byte behind the length byte, whatever the length says.
        const std::uint8_t type = entry.dataAt < kOptionAreaSize ? area[entry.dataAt] : 0;
        const char* suffix = code == DHCP_MSG_TYPE ? MessageTypeName(type) : "";
        const bool masked = maskVendorData && code == DHCP_VENDER_SPEC;
        AppendLiteral(record, "\t:");
        if (masked) {
            // Code and length in hex, every data byte hidden.
            const std::size_t head = std::min(entry.dataAt, entryEnd);
            AppendHexBytes(record, area.data() + i, head - i);
            for (std::size_t j = head; j < entryEnd; ++j) AppendLiteral(record, " **");
        } else {
            AppendHexBytes(record, area.data() + i, entryEnd - i);
        }
        i = entryEnd;
        AppendOptionTail(record, code, suffix);
    }
}

int LogReceivedPacket(const BootpMessage& message, const DatagramSource& sender, bool compatible) {
    LogRecordPtr record = ObtainRecord();
    if (!record) return 1;
    LogRecord& r = *record;
    char senderText[kTextSize];
    AddressText(sender.address, senderText);

    AppendHead(r, message);
    AppendLine(r, "Packet Header IP Address", senderText);
    AppendDecimalLine(r, "Transaction ID", ReadUint32(message.xid));
    AppendDecimalLine(r, "Client BOOT after seconds", ReadUint16(message.secs));
    AppendFlagsLine(r, ReadUint16(message.flags));
    AppendLine(r, "Client Old IP address", senderText);
    AppendAddressLine(r, "Client New IP address", message.yiaddr.data());
    AppendAddressLine(r, "Server IP address", message.siaddr.data());
    AppendAddressLine(r, "Relay agent IP address", message.giaddr.data());
    AppendMacLine(r, message);
    // Precision bounds the read: neither field need hold a zero byte.
    AppendLiteral(r, "Optioal server host name : ");
    AppendBounded(r, reinterpret_cast<const char*>(message.sname.data()), message.sname.size());
    AppendLiteral(r, "\r\nBoot file name : ");
    AppendBounded(r, reinterpret_cast<const char*>(message.file.data()), message.file.size());
    AppendLiteral(r, "\r\n");
    if (HasMagicCookie(message.options)) AppendLiteral(r, kCookieLine);
    AppendLiteral(r, "optional vendor-specific area(HEX) : ");
    DumpOptionArea(r, message.options, false);
    AppendLiteral(r, "\t: ");
    AppendText(r, kVerdictTexts[compatible ? 1 : 0]);
    AppendLiteral(r, "\r\n\r\n");

    logStarted = WriteToFile(r, !logStarted);
    return 0;
}

LogRecordPtr BuildSentReplyRecord(const BootpMessage& reply, const char (&newIp)[kTextSize],
                                  const char (&userName)[kTextSize]) {
    LogRecordPtr record = ObtainRecord();
    if (!record) return nullptr;
    LogRecord& r = *record;
    const std::size_t textLimit = kTextSize - 1;

    AppendHead(r, reply);
    AppendLiteral(r, "Setteing New IP address of LX-Server : ");
    AppendBounded(r, newIp, textLimit);
    AppendLiteral(r, "\r\nInputed user name for LX-Server : ");
    AppendBounded(r, userName, textLimit);
    // Never the password, nor its length.
    AppendLiteral(r, "\r\nInputed password for LX-Server : ");
    AppendLiteral(r, kPasswordMask);
    AppendLiteral(r, "\r\n");
    AppendDecimalLine(r, "Transaction ID", ReadUint32(reply.xid));
    AppendFlagsLine(r, ReadUint16(reply.flags));
    AppendAddressLine(r, "Client own setted IP address", reply.ciaddr.data());
    AppendAddressLine(r, "Client New IP address", reply.yiaddr.data());
    AppendAddressLine(r, "Server IP address", reply.siaddr.data());
    AppendAddressLine(r, "Relay agent IP address", reply.giaddr.data());
    AppendMacLine(r, reply);
    if (HasMagicCookie(reply.options)) AppendLiteral(r, kCookieLine);
    // Option 43 of a reply carries the credential token: its data stay hidden.
    DumpOptionArea(r, reply.options, true);
    return record;
}

int AppendSentReplyRecord(LogRecordPtr record, int outcome) {
    if (!record) return -1;
    AppendText(*record, outcome == 1 ? "Congratulations on Sending New IP SUCCEED!!!\r\n\r\n"
                                     : "Sorry...Setting New IP FAILED...\r\n\r\n");
    // Always appends; only a failed open touches the flag, so the next received record
    // starts the file afresh.
    if (!WriteToFile(*record, false)) {
        logStarted = false;
        return -1;
    }
    return 0;
}
