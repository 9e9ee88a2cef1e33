#include "app/ui_text.h"

#include <cstdio>

#include "platform/system.h"
#include "platform/ui.h"
#include "res/resource.h"

std::string LoadText(int id) {
    // The longest text of the table, a Japanese one, takes some 450 bytes.
    char text[1024] = {};
    LoadUiString(id, text, sizeof text);
    return text;
}

namespace {

bool IsBreak(char c) {
    return c == '\n' || c == '\r' || c == '\t';
}

// The length of the character at `at`, and whether it is a wide one of Japanese text
// (CJK, kana, full-width forms and punctuation such as 「。」): a double-byte character of the
// system's code page, or a UTF-8 character from U+3000 on.
std::size_t CharacterAt(const std::string& text, std::size_t at, bool& wide) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    wide = false;
    // A second byte is never a control character: a line break after a lead byte stays one.
    if (at + 1 < text.size() && IsDoubleByteLead(lead) && byte(at + 1) >= 0x40) {
        wide = true;
        return 2;
    }
    if (lead >= 0xE3 && lead <= 0xEF && at + 2 < text.size() && (byte(at + 1) & 0xC0) == 0x80 &&
        (byte(at + 2) & 0xC0) == 0x80) {
        wide = true;
        return 3;
    }
    return 1;
}

}  // namespace

std::string OneLine(std::string text) {
    // A run of breaks is one space, as between words; after a wide character it is none, as
    // Japanese is written without spaces.
    std::string out;
    bool afterWide = false;
    for (std::size_t at = 0; at < text.size();) {
        if (IsBreak(text[at])) {
            while (at < text.size() && IsBreak(text[at])) ++at;
            if (!afterWide && !out.empty() && at < text.size()) out += ' ';
            continue;
        }
        bool wide = false;
        const std::size_t length = CharacterAt(text, at, wide);
        out.append(text, at, length);
        afterWide = wide;
        at += length;
    }
    return out;
}

int NothingHeardHintId() {
    return SystemFirewall() == FirewallKind::WindowsFirewall ? IDS_NOTHING_HEARD_WINDOWS
                                                             : IDS_NOTHING_HEARD_LINUX;
}

// Why the log could not be written, as the system told it, in the interface language.
void LogFaultText(const LogFault& fault, char* text, std::size_t size) {
    switch (fault.fault) {
        case FileFault::Denied:
            LoadUiString(IDS_LOG_DENIED, text, size);
            return;
        case FileFault::NoFolder:
            LoadUiString(IDS_LOG_NO_FOLDER, text, size);
            return;
        case FileFault::DiskFull:
            LoadUiString(IDS_LOG_DISK_FULL, text, size);
            return;
        case FileFault::None:
        case FileFault::Other:
            break;
    }
    char format[64] = {};
    LoadUiString(IDS_LOG_ERROR, format, sizeof format);
    std::snprintf(text, size, format, fault.code);
}
