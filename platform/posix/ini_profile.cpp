#include "platform/posix/ini_profile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A line is kept up to this many bytes; the rest is skipped while looking for its end, so a
// file without line ends cannot make the reader hold all of it.
constexpr std::size_t kMaxKeptLine = 65536;

struct IniLine {
    std::string text;          // the first kMaxKeptLine bytes, without the line end
    bool truncated = false;    // the line went on beyond `text`
    char lastNonBlank = '\0';  // of the whole line, for the closing quote of a long value
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names are compared byte by byte, ASCII letters without regard to case: the code page of the
// file is not known, and other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads one line (LF or CRLF ended; the CR is trimmed as a blank later). False at the end of
// the file or on a read error, such as a directory opened as a file.
bool ReadLine(std::FILE* file, IniLine& line) {
    line.text.clear();
    line.truncated = false;
    line.lastNonBlank = '\0';
    bool any = false;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) return any && !std::ferror(file);
        any = true;
        if (c == '\n') return true;
        const char ch = static_cast<char>(c);
        if (!IsBlank(ch)) line.lastNonBlank = ch;
        if (line.text.size() < kMaxKeptLine)
            line.text.push_back(ch);
        else
            line.truncated = true;
    }
}

// The value after "=": blanks around it dropped, and one pair of matching quotes removed.
std::string_view ValueOf(const IniLine& line, std::size_t afterEquals) {
    std::string_view value(line.text);
    value.remove_prefix(afterEquals);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    if (line.truncated) {
        // The end of the value lies beyond what was kept: only its opening quote is here.
        if (!value.empty() && (value.front() == '"' || value.front() == '\'') &&
            line.lastNonBlank == value.front())
            value.remove_prefix(1);
        return value;
    }
    value = Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

int CopyOut(std::string_view text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // A NUL byte read from the file ends the text, as it would for any C caller.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    if (length != 0) std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

int ReadIniProfileString(const char* section, const char* key, const char* defaultValue,
                         char* buffer, std::size_t size, const char* file) {
    const std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
    if (section == nullptr || key == nullptr || file == nullptr || *file == '\0')
        return CopyOut(fallback, buffer, size);

    std::FILE* stream = std::fopen(file, "rb");
    if (stream == nullptr) return CopyOut(fallback, buffer, size);

    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    IniLine line;
    bool inSection = false;
    bool firstLine = true;
    while (ReadLine(stream, line)) {
        std::string_view text(line.text);
        // Editors that save UTF-8 put a byte order mark in front of the first line.
        if (firstLine && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        firstLine = false;
        const std::size_t offset = text.data() - line.text.data();
        const std::string_view trimmed = Trim(text);
        if (trimmed.empty() || trimmed.front() == ';') continue;

        if (trimmed.front() == '[') {
            const std::size_t close = trimmed.find(']');
            if (close == std::string_view::npos) continue;
            inSection = SameName(Trim(trimmed.substr(1, close - 1)), wantedSection);
            continue;
        }
        if (!inSection) continue;

        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        if (!SameName(Trim(text.substr(0, equals)), wantedKey)) continue;

        const std::string_view value = ValueOf(line, offset + equals + 1);
        const int length = CopyOut(value, buffer, size);
        std::fclose(stream);
        return length;
    }
    std::fclose(stream);
    return CopyOut(fallback, buffer, size);
}
