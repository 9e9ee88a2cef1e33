#include "log/packet_log.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/system.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"

char logFilePath[260];
bool logStarted = false;
bool g_refuseLogBuffers = false;

namespace {

constexpr std::array<const char*, 2> kVerdictTexts = {"Not a client of LX-Server.",
                                                      "A client of LX-Server."};
constexpr char kCookieLine[] = "including `Magic cookie'!!!\n";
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

// Appends formatted text to the record, never past its buffer: what does not fit is cut, and
// the last byte of the buffer always stays zero.
[[gnu::format(printf, 2, 3)]] void Append(LogRecord& record, const char* format, ...) {
    const std::size_t room = sizeof record.text - record.length;
    if (room <= 1) return;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(record.text + record.length, room, format, arguments);
    va_end(arguments);
    if (written < 0) return;
    record.length += std::min(static_cast<std::size_t>(written), room - 1);
}

// Appends " XX" (the byte in two upper-case hex digits), cut like Append when the buffer is
// nearly full. The option dump calls this once per byte, up to 312 times per record, where
// going through vsnprintf cost most of the receive path's time.
void AppendHexByte(LogRecord& record, std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const char text[3] = {' ', kDigits[byte >> 4], kDigits[byte & 0x0F]};
    const std::size_t room = sizeof record.text - record.length;
    if (room <= 1) return;
    const std::size_t count = std::min(sizeof text, room - 1);
    std::memcpy(record.text + record.length, text, count);
    record.length += count;
    record.text[record.length] = '\0';
}

// A fresh zero-filled record buffer, or null when none is to be had.
LogRecordPtr ObtainRecord() {
    if (g_refuseLogBuffers) return nullptr;
    return LogRecordPtr(new (std::nothrow) LogRecord());
}

const char* NameOrUnknown(const char* const* names, std::size_t count, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < count ? names[index] : "???";
}

// The asctime layout, but with the day always in two digits ("Sat Dec 05 09:07:03 2026").
void AppendTimeStamp(LogRecord& record) {
    const LocalTime now = CurrentLocalTime();
    Append(record, "%s %s %02d %02d:%02d:%02d %d\n",
           NameOrUnknown(kDayNames.data(), kDayNames.size(), now.weekday),
           NameOrUnknown(kMonthNames.data(), kMonthNames.size(), now.month - 1), now.day, now.hour,
           now.minute, now.second, now.year);
}

void AppendHead(LogRecord& record, const BootpMessage& message) {
    AppendTimeStamp(record);
    Append(record, " --- ");
    if (message.op == kBootRequest)
        Append(record, "op(%d) : BOOTP/DHCP Request\n", 1);
    else if (message.op == kBootReply)
        Append(record, "op(%d) : BOOTP/DHCP Reply\n", 2);
    else
        Append(record, "op(%d) : BOOTP/DHCP unkown \n", static_cast<int>(message.op));
}

void AppendAddressLine(LogRecord& record, const char* label, const std::uint8_t address[4]) {
    char text[kTextSize];
    AddressText(address, text);
    Append(record, "%s : %s\n", label, text);
}

void AppendMacLine(LogRecord& record, const BootpMessage& message) {
    char text[kTextSize];
    MacText(message, text);  // at most 16 bytes of chaddr, however large hlen is
    Append(record, "Client Hardware(MAC) address : %s\n", text);
}

// The file takes CR LF line ends on every platform, so the bytes on disk do not depend on the
// C library's text mode. One open, one write, one close. False when the open failed.
// On a full disk a write can stop part-way through a record; the file is then cut back to its
// length before the record, so that it never ends in a torn record and later records stay
// readable. The record is lost, silently, like any other failure of the log.
bool WriteToFile(const LogRecord& record, const char* mode) {
    std::error_code error;
    std::uintmax_t sizeBefore = 0;
    if (mode[0] != 'w') {
        sizeBefore = std::filesystem::file_size(logFilePath, error);
        // A file that is not there yet is created empty by the open.
        if (error == std::errc::no_such_file_or_directory) {
            sizeBefore = 0;
            error.clear();
        }
    }
    std::FILE* file = std::fopen(logFilePath, mode);
    if (file == nullptr) return false;
    std::array<char, 2 * kRecordBufferSize> disk;
    std::size_t used = 0;
    // Line by line: each line is copied whole, then its end as CR LF.
    const char* at = record.text;
    const char* const end = record.text + record.length;
    while (at < end) {
        const auto* lineEnd = static_cast<const char*>(std::memchr(at, '\n', end - at));
        const std::size_t run = (lineEnd ? lineEnd : end) - at;
        std::memcpy(disk.data() + used, at, run);
        used += run;
        at += run;
        if (lineEnd) {
            disk[used++] = '\r';
            disk[used++] = '\n';
            ++at;
        }
    }
    // Unbuffered, so that the whole record goes to the system in one write.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool written = std::fwrite(disk.data(), 1, used, file) == used;
    const bool closed = std::fclose(file) == 0;
    if (!(written && closed) && !error)
        std::filesystem::resize_file(logFilePath, sizeBefore, error);
    return true;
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

void DumpOptionArea(LogRecord& record, const OptionArea& area, bool maskVendorData) {
    std::size_t i = 0;
    if (HasMagicCookie(area)) {
        Append(record, "\n\t: %02X %02X %02X %02X ---> Magic cookie\n", area[0], area[1], area[2],
               area[3]);
        i = 4;
    }
    while (i < kOptionAreaSize) {
        const std::uint8_t code = area[i];
        if (code == DHCP_PAD_OPT) {
            // Everything from the first pad byte on is shown raw, whatever it holds.
            Append(record, "\t:");
            for (; i < kOptionAreaSize; ++i) AppendHexByte(record, area[i]);
            Append(record, " ---> %s\n", OptionCodeName(DHCP_PAD_OPT));
            return;
        }
        if (code == DHCP_END_OPT) {
            Append(record, "\t: %02X ---> %s\n", code, OptionCodeName(code));
            ++i;
            continue;
        }
        const std::size_t length = i + 1 < kOptionAreaSize ? area[i + 1] : 0;
        const std::uint8_t type = i + 2 < kOptionAreaSize ? area[i + 2] : 0;
        const char* suffix = code == DHCP_MSG_TYPE ? MessageTypeName(type) : "";
        const bool masked = maskVendorData && code == DHCP_VENDER_SPEC;
        const std::size_t entryEnd = std::min(i + 2 + length, kOptionAreaSize);
        Append(record, "\t:");
        for (std::size_t j = i; j < entryEnd; ++j) {
            if (masked && j >= i + 2)
                Append(record, " **");
            else
                AppendHexByte(record, area[j]);
        }
        i = entryEnd;
        Append(record, " ---> %s%s\n", OptionCodeName(code), suffix);
    }
}

int LogReceivedPacket(const BootpMessage& message, const DatagramSource& sender) {
    LogRecordPtr record = ObtainRecord();
    if (!record) return 1;
    LogRecord& r = *record;
    char senderText[kTextSize];
    AddressText(sender.address, senderText);

    AppendHead(r, message);
    Append(r, "Packet Header IP Address : %s\n", senderText);
    Append(r, "Transaction ID : %lu\n", static_cast<unsigned long>(ReadUint32(message.xid)));
    Append(r, "Client BOOT after seconds : %u\n", static_cast<unsigned>(ReadUint16(message.secs)));
    Append(r, "broadcast flag : %02x\n", static_cast<unsigned>(ReadUint16(message.flags)));
    Append(r, "Client Old IP address : %s\n", senderText);
    AppendAddressLine(r, "Client New IP address", message.yiaddr.data());
    AppendAddressLine(r, "Server IP address", message.siaddr.data());
    AppendAddressLine(r, "Relay agent IP address", message.giaddr.data());
    AppendMacLine(r, message);
    // Precision bounds the read: neither field need hold a zero byte.
    Append(r, "Optioal server host name : %.*s\n", static_cast<int>(message.sname.size()),
           reinterpret_cast<const char*>(message.sname.data()));
    Append(r, "Boot file name : %.*s\n", static_cast<int>(message.file.size()),
           reinterpret_cast<const char*>(message.file.data()));
    if (HasMagicCookie(message.options)) Append(r, "%s", kCookieLine);
    Append(r, "optional vendor-specific area(HEX) : ");
    DumpOptionArea(r, message.options, false);
    Append(r, "\t: %s\n\n", kVerdictTexts[HasDeviceTag(message.options) == 1 ? 1 : 0]);

    logStarted = WriteToFile(r, logStarted ? "ab" : "wb");
    return 0;
}

LogRecordPtr BuildSentReplyRecord(const BootpMessage& reply) {
    LogRecordPtr record = ObtainRecord();
    if (!record) return nullptr;
    LogRecord& r = *record;
    const int textLimit = static_cast<int>(kTextSize - 1);

    AppendHead(r, reply);
    Append(r, "Setteing New IP address of LX-Server : %.*s\n", textLimit, g_state.newIp);
    Append(r, "Inputed user name for LX-Server : %.*s\n", textLimit, g_state.userName);
    // Never the password, nor its length.
    Append(r, "Inputed password for LX-Server : %s\n", kPasswordMask);
    Append(r, "Transaction ID : %lu\n", static_cast<unsigned long>(ReadUint32(reply.xid)));
    Append(r, "broadcast flag : %02x\n", static_cast<unsigned>(ReadUint16(reply.flags)));
    AppendAddressLine(r, "Client own setted IP address", reply.ciaddr.data());
    AppendAddressLine(r, "Client New IP address", reply.yiaddr.data());
    AppendAddressLine(r, "Server IP address", reply.siaddr.data());
    AppendAddressLine(r, "Relay agent IP address", reply.giaddr.data());
    AppendMacLine(r, reply);
    if (HasMagicCookie(reply.options)) Append(r, "%s", kCookieLine);
    // Option 43 of a reply carries the credential token: its data stay hidden.
    DumpOptionArea(r, reply.options, true);
    return record;
}

int AppendSentReplyRecord(LogRecordPtr record, int outcome) {
    if (!record) return -1;
    Append(*record, "%s",
           outcome == 1 ? "Congratulations on Sending New IP SUCCEED!!!\n\n"
                        : "Sorry...Setting New IP FAILED...\n\n");
    // Always appends; only a failed open touches the flag, so the next received record
    // starts the file afresh.
    if (!WriteToFile(*record, "ab")) {
        logStarted = false;
        return -1;
    }
    return 0;
}
