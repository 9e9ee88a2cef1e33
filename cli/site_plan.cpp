#include "cli/site_plan.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "setup/camera_address.h"
#include "setup/settings_file.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The most characters of the file's own text that a message quotes.
constexpr std::size_t kQuotedCharacters = 40;
constexpr std::size_t kMacTextLength = 17;  // "02-F1-AA-00-00-01"

// The length of the well-formed UTF-8 sequence that `text` begins with, its code point in
// `codePoint`; 0 when the first byte begins none (a stray or lone byte, an overlong form, a
// surrogate or a value past U+10FFFF). `text` is not empty.
std::size_t DecodeCharacter(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range the second byte must fall in
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (i == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) return 0;
        codePoint = codePoint << 6 | (next & 0x3Fu);
    }
    return length;
}

// Characters a terminal acts on or does not draw: the C0 and C1 controls and DEL, the
// zero-width and direction marks, the line and paragraph separators, the byte-order mark.
bool IsHiddenCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// Walks `text` a character at a time; a byte that begins no UTF-8 character counts as one.
// Calls `visit(bytes, shown)` for each: `shown` false for a byte or character a message must
// not carry. Stops early when `visit` returns false.
template <typename Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeCharacter(text, codePoint);
        const std::size_t taken = length == 0 ? 1 : length;
        if (!visit(text.substr(0, taken), length != 0 && !IsHiddenCharacter(codePoint))) return;
        text.remove_prefix(taken);
    }
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    ForEachCharacter(text, [&](std::string_view, bool) { return ++count, true; });
    return count;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(Trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

bool IsHeaderName(std::string_view field) {
    return field.size() == 3 && (field[0] | 0x20) == 'm' && (field[1] | 0x20) == 'a' &&
           (field[2] | 0x20) == 'c';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A MAC text into the device list's form; an empty message when it is one a camera can have.
std::string ReadMac(std::string_view field, char (&mac)[kTextSize]) {
    if (field.empty()) return "the MAC address is missing";
    std::uint8_t bytes[6] = {};
    bool wellFormed = field.size() == kMacTextLength;
    bool colons = false;
    bool dashes = false;
    for (std::size_t i = 0; wellFormed && i < 6; ++i) {
        const int high = HexValue(field[3 * i]);
        const int low = HexValue(field[3 * i + 1]);
        wellFormed = high >= 0 && low >= 0;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        if (i == 5) break;
        const char separator = field[3 * i + 2];
        colons |= separator == ':';
        dashes |= separator == '-';
        wellFormed = wellFormed && (separator == ':' || separator == '-');
    }
    if (wellFormed && colons && dashes)
        return "MAC address " + QuotedText(field) + " mixes ':' and '-'";
    if (!wellFormed)
        return "bad MAC address " + QuotedText(field) +
               ": six pairs of hex digits joined by ':' or '-' are expected";
    bool allZero = true;
    for (std::uint8_t b : bytes) allZero = allZero && b == 0;
    if (allZero) return "MAC address " + QuotedText(field) + " is all zeros, no camera has it";
    if (bytes[0] & 1u)
        return "MAC address " + QuotedText(field) + " is a group address, no camera has one";
    std::memset(mac, 0, sizeof mac);
    static const char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < 6; ++i) {
        mac[3 * i] = kDigits[bytes[i] >> 4];
        mac[3 * i + 1] = kDigits[bytes[i] & 0x0Fu];
        if (i < 5) mac[3 * i + 2] = '-';
    }
    return {};
}

// An address text into plain decimal; an empty message when a camera may be given it.
std::string ReadAddress(std::string_view field, char (&address)[kTextSize]) {
    if (field.empty()) return "no address after the MAC address (or name the first with --first)";
    const std::string text(field);
    std::uint8_t bytes[4] = {};
    // The camera address rule (setup/camera_address.h), before the settings file is read.
    const AddressFault fault = CameraAddressFault(text.c_str(), {});
    if (fault == AddressFault::NotAnAddress || fault == AddressFault::PartTooLarge ||
        !ParseAddress(text.c_str(), bytes))
        return "bad address " + QuotedText(field) +
               ": four numbers 0 to 255 joined by dots expected";
    const std::string quoted = QuotedText(field);
    if (fault == AddressFault::FirstPartZero)
        return "address " + quoted + " begins with 0, no camera can have it";
    if (fault == AddressFault::Loopback) return "address " + quoted + " is a loopback address";
    if (fault == AddressFault::Multicast)
        return "address " + quoted + " is a multicast or reserved address";
    if (fault == AddressFault::NetworkAddress) return "address " + quoted + " is a network address";
    if (fault == AddressFault::BroadcastAddress)
        return "address " + quoted + " is a broadcast address";
    std::memset(address, 0, sizeof address);
    AddressText(bytes, address);
    return {};
}

// The message for a camera line's fault, empty when the line is a camera's entry.
std::string ReadCameraLine(const std::vector<std::string_view>& fields, bool firstGiven,
                           PlanEntry& entry) {
    if (firstGiven) {
        if (fields.size() == 2 && !fields[1].empty())
            return "an address is given, but --first names the addresses";
        if (fields.size() > 2)
            return "a camera line names the MAC address alone with --first, this one has " +
                   std::to_string(fields.size()) + " fields";
    } else if (fields.size() != 2) {
        return "a camera line has two fields, MAC address and address; this one has " +
               std::to_string(fields.size());
    }
    std::string message = ReadMac(fields[0], entry.mac);
    if (message.empty() && !firstGiven) message = ReadAddress(fields[1], entry.address);
    return message;
}

bool Refuse(int line, std::string message, PlanFault& fault) {
    fault.line = line;
    fault.message = std::move(message);
    return false;
}

}  // namespace

std::string QuotedText(std::string_view text) {
    std::string quoted = "'";
    std::size_t count = 0;
    bool cut = false;
    ForEachCharacter(text, [&](std::string_view character, bool shown) {
        if (count == kQuotedCharacters) {
            cut = true;
            return false;
        }
        ++count;
        if (shown)
            quoted.append(character);
        else
            quoted += '?';
        return true;
    });
    quoted += '\'';
    if (cut) quoted += "...";
    return quoted;
}

bool ParseSitePlan(std::string_view text, bool firstGiven, SitePlan& plan, PlanFault& fault) {
    plan.entries.clear();
    fault = PlanFault{};
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    std::vector<PlanEntry> entries;
    std::map<std::string, int, std::less<>> macLines;
    std::map<std::string, int, std::less<>> addressLines;
    bool headerPossible = true;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);

        if (line.find('\0') != std::string_view::npos)
            return Refuse(number, "the line holds a NUL byte: this is no text file", fault);
        if (CharacterCount(line) > kMaxPlanLineLength)
            return Refuse(
                number,
                "the line is longer than " + std::to_string(kMaxPlanLineLength) + " characters",
                fault);
        const std::string_view content = Trimmed(line);
        if (content.empty() || content.front() == '#') continue;

        const std::vector<std::string_view> fields = Fields(content);
        const bool header = IsHeaderName(fields[0]);
        if (header && headerPossible) {
            headerPossible = false;
            continue;
        }
        headerPossible = false;
        if (header) return Refuse(number, "a header line may only come first", fault);
        if (entries.size() == kMaxPlanCameras)
            return Refuse(
                number, "the plan names more than " + std::to_string(kMaxPlanCameras) + " cameras",
                fault);

        PlanEntry entry{};
        entry.line = number;
        std::string message = ReadCameraLine(fields, firstGiven, entry);
        if (!message.empty()) return Refuse(number, std::move(message), fault);

        const auto [mac, newMac] = macLines.emplace(entry.mac, number);
        if (!newMac)
            return Refuse(
                number, "MAC " + mac->first + " is already on line " + std::to_string(mac->second),
                fault);
        if (!firstGiven) {
            const auto [address, newAddress] = addressLines.emplace(entry.address, number);
            if (!newAddress)
                return Refuse(number,
                              "address " + address->first + " is already on line " +
                                  std::to_string(address->second),
                              fault);
        }
        entries.push_back(entry);
    }
    if (entries.empty()) return Refuse(0, "the plan names no camera", fault);
    plan.entries = std::move(entries);
    return true;
}
