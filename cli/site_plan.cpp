#include "cli/site_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "cli/cli_text.h"
#include "res/resource.h"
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

// How many `separator`s stand outside quoted stretches of `line`: each quote opens or closes
// one, so that a doubled quote inside a field changes nothing.
std::size_t CountOutsideQuotes(std::string_view line, char separator) {
    bool quoted = false;
    std::size_t count = 0;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == separator)
            ++count;
    }
    return count;
}

// The fields of `line`, split at `separator` (RFC 4180): a field whose first non-blank
// character is a quote runs to the quote that closes it, may hold the separator, and holds a
// quote written twice; blanks around it are dropped. An unquoted field loses the blanks around
// it and keeps any quote inside as it stands. False with the message when a quote is left open
// (a plan's field holds no line break) or text follows a closing quote.
bool SplitFields(std::string_view line, char separator, std::vector<std::string>& fields,
                 std::string& message) {
    fields.clear();
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        std::string field;
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                if (at == line.size()) {
                    message = CliText(IDS_PLAN_QUOTE_OPEN);
                    return false;
                }
                if (line[at] != '"') {
                    field += line[at];
                } else if (at + 1 < line.size() && line[at + 1] == '"') {
                    field += '"';
                    ++at;
                } else {
                    break;
                }
            }
            ++at;
            while (at < line.size() && IsBlank(line[at])) ++at;
            if (at < line.size() && line[at] != separator) {
                const std::string_view rest = line.substr(at, line.find(separator, at) - at);
                message = CliText(IDS_PLAN_AFTER_QUOTE, static_cast<int>(fields.size() + 1),
                                  QuotedText(rest).c_str());
                return false;
            }
        } else {
            const std::size_t end = std::min(line.find(separator, at), line.size());
            field = Trimmed(line.substr(at, end - at));
            at = end;
        }
        fields.push_back(std::move(field));
        if (at >= line.size()) return true;
        ++at;  // past the separator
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
    if (field.empty()) return CliText(IDS_PLAN_MAC_MISSING);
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
        return CliText(IDS_PLAN_MAC_MIXED, QuotedText(field).c_str());
    if (!wellFormed) return CliText(IDS_PLAN_MAC_BAD, QuotedText(field).c_str());
    bool allZero = true;
    for (std::uint8_t b : bytes) allZero = allZero && b == 0;
    if (allZero) return CliText(IDS_PLAN_MAC_ZEROS, QuotedText(field).c_str());
    if (bytes[0] & 1u) return CliText(IDS_PLAN_MAC_GROUP, QuotedText(field).c_str());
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
    if (field.empty()) return CliText(IDS_PLAN_ADDRESS_MISSING);
    const std::string text(field);
    std::uint8_t bytes[4] = {};
    // The camera address rule (setup/camera_address.h), before the settings file is read.
    const AddressFault fault = CameraAddressFault(text.c_str(), {});
    if (fault == AddressFault::NotAnAddress || fault == AddressFault::PartTooLarge ||
        !ParseAddress(text.c_str(), bytes))
        return CliText(IDS_PLAN_ADDRESS_BAD, QuotedText(field).c_str());
    const std::string quoted = QuotedText(field);
    if (fault == AddressFault::FirstPartZero) return CliText(IDS_PLAN_ADDRESS_ZERO, quoted.c_str());
    if (fault == AddressFault::Loopback) return CliText(IDS_PLAN_ADDRESS_LOOPBACK, quoted.c_str());
    if (fault == AddressFault::Multicast)
        return CliText(IDS_PLAN_ADDRESS_MULTICAST, quoted.c_str());
    if (fault == AddressFault::NetworkAddress)
        return CliText(IDS_PLAN_ADDRESS_NETWORK, quoted.c_str());
    if (fault == AddressFault::BroadcastAddress)
        return CliText(IDS_PLAN_ADDRESS_BROADCAST, quoted.c_str());
    std::memset(address, 0, sizeof address);
    AddressText(bytes, address);
    return {};
}

// The message for a camera line's fault, empty when the line is a camera's entry.
std::string ReadCameraLine(const std::vector<std::string>& fields, bool firstGiven,
                           PlanEntry& entry) {
    if (firstGiven) {
        if (fields.size() == 2 && !fields[1].empty()) return CliText(IDS_PLAN_ADDRESS_WITH_FIRST);
        if (fields.size() > 2)
            return CliText(IDS_PLAN_FIELDS_WITH_FIRST, static_cast<int>(fields.size()));
    } else if (fields.size() != 2) {
        return CliText(IDS_PLAN_FIELDS, static_cast<int>(fields.size()));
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

std::string ReadPlanCamera(std::string_view mac, std::string_view address, PlanEntry& entry) {
    entry = PlanEntry{};
    entry.line = 1;
    return ReadCameraLine({std::string(Trimmed(mac)), std::string(Trimmed(address))}, false, entry);
}

bool ParseSitePlan(std::string_view text, bool firstGiven, SitePlan& plan, PlanFault& fault) {
    plan.entries.clear();
    plan.separator = '\0';
    fault = PlanFault{};
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

    std::vector<PlanEntry> entries;
    std::map<std::string, int, std::less<>> macLines;
    std::map<std::string, int, std::less<>> addressLines;
    bool headerPossible = true;
    char separator = '\0';  // the file's, once a line has shown it
    int separatorLine = 0;
    int number = 0;
    while (!text.empty()) {
        ++number;
        // A line ends in LF, CR LF or a CR alone (as old Mac editors and some exports write).
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text.substr(end, 2) == "\r\n") ++next;
        text.remove_prefix(next);

        if (line.find('\0') != std::string_view::npos)
            return Refuse(number, CliText(IDS_PLAN_NUL), fault);
        if (CharacterCount(line) > kMaxPlanLineLength)
            return Refuse(number,
                          CliText(IDS_PLAN_LINE_TOO_LONG, static_cast<int>(kMaxPlanLineLength)),
                          fault);
        const std::string_view content = Trimmed(line);
        if (content.empty() || content.front() == '#') continue;

        // The first line with a separator outside quotes decides the file's: ',' where it has
        // one, else ';'. A line separated by the other alone is a line of another plan.
        const std::size_t commas = CountOutsideQuotes(content, ',');
        const std::size_t semicolons = CountOutsideQuotes(content, ';');
        if (separator == '\0' && (commas > 0 || semicolons > 0)) {
            separator = commas > 0 ? ',' : ';';
            separatorLine = number;
        } else if (separator != '\0' && (separator == ',' ? commas : semicolons) == 0 &&
                   (separator == ',' ? semicolons : commas) > 0) {
            const char other = separator == ',' ? ';' : ',';
            return Refuse(
                number, CliText(IDS_PLAN_OTHER_SEPARATOR, other, separatorLine, separator), fault);
        }
        std::vector<std::string> fields;
        std::string splitFault;
        if (!SplitFields(content, separator == '\0' ? ',' : separator, fields, splitFault))
            return Refuse(number, std::move(splitFault), fault);
        const bool header = IsHeaderName(fields[0]);
        if (header && headerPossible) {
            headerPossible = false;
            continue;
        }
        headerPossible = false;
        if (header) return Refuse(number, CliText(IDS_PLAN_HEADER_LATE), fault);
        if (entries.size() == kMaxPlanCameras)
            return Refuse(number, CliText(IDS_PLAN_TOO_MANY, static_cast<int>(kMaxPlanCameras)),
                          fault);

        PlanEntry entry{};
        entry.line = number;
        std::string message = ReadCameraLine(fields, firstGiven, entry);
        if (!message.empty()) return Refuse(number, std::move(message), fault);

        const auto [mac, newMac] = macLines.emplace(entry.mac, number);
        if (!newMac)
            return Refuse(number, CliText(IDS_PLAN_MAC_TWICE, mac->first.c_str(), mac->second),
                          fault);
        if (!firstGiven) {
            const auto [address, newAddress] = addressLines.emplace(entry.address, number);
            if (!newAddress)
                return Refuse(
                    number,
                    CliText(IDS_PLAN_ADDRESS_TWICE, address->first.c_str(), address->second),
                    fault);
        }
        entries.push_back(entry);
    }
    if (entries.empty()) return Refuse(0, CliText(IDS_PLAN_NO_CAMERA), fault);
    plan.entries = std::move(entries);
    plan.separator = separator;
    return true;
}
