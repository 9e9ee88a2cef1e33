#include "setup/settings_file.h"

#include <cstring>

#include "platform/system.h"

char settingsFilePath[260];
char settingsSection[80];

namespace {

constexpr char kNoAddress[] = "0.0.0.0";
constexpr char kAllOnes[] = "255.255.255.255";

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal values of the four parts of a text that IsDottedQuad accepted.
void QuadValues(const char* text, int (&values)[4]) {
    const char* p = text;
    for (int& value : values) {
        value = 0;
        while (IsAsciiDigit(*p)) value = value * 10 + (*p++ - '0');
        if (*p == '.') ++p;
    }
}

// The value of `key`, or the default when the file, section or key is missing. The
// buffer is the 80 bytes the profile reader is given, so at most 79 characters are looked at.
void ReadSetting(const char* key, char (&value)[kTextSize]) {
    std::memset(value, 0, sizeof value);
    ReadProfileString(settingsSection, key, kNoAddress, value, sizeof value, settingsFilePath);
    value[sizeof value - 1] = '\0';
}

void CopyText(const char* text, char (&destination)[kTextSize]) {
    std::memset(destination, 0, sizeof destination);
    const std::size_t length = strnlen(text, sizeof destination - 1);
    std::memcpy(destination, text, length);
}

}  // namespace

int IsDottedQuad(const char* text) {
    if (text == nullptr || *text == '\0') return 0;

    const char* dots[3] = {};
    const char* from = text;
    for (const char*& dot : dots) {
        dot = std::strchr(from, '.');
        if (dot == nullptr) return 0;
        from = dot + 1;
    }
    if (std::strchr(from, '.') != nullptr) return 0;

    const char* starts[4] = {text, dots[0] + 1, dots[1] + 1, dots[2] + 1};
    const char* ends[4] = {dots[0], dots[1], dots[2], text + std::strlen(text)};
    for (int part = 0; part < 4; ++part) {
        const long length = ends[part] - starts[part];
        if (length < 1 || length > 3) return 0;
        int value = 0;
        for (const char* p = starts[part]; p != ends[part]; ++p) {
            if (!IsAsciiDigit(*p)) return 0;
            value = value * 10 + (*p - '0');
        }
        if (value > 255) return 0;
    }
    return 1;
}

int MaskOctetBits(int value) {
    switch (value) {
        case 0:
            return 0;
        case 128:
            return 1;
        case 192:
            return 2;
        case 224:
            return 3;
        case 240:
            return 4;
        case 248:
            return 5;
        case 252:
            return 6;
        case 254:
            return 7;
        case 255:
            return 8;
        default:
            return -1;
    }
}

int IsContiguousMask(const char* text) {
    // Its callers pass checked texts; anything else is simply not a mask.
    if (!IsDottedQuad(text)) return 0;
    int values[4];
    QuadValues(text, values);
    int bits[4];
    for (int part = 0; part < 4; ++part) {
        bits[part] = MaskOctetBits(values[part]);
        if (bits[part] < 0) return 0;
    }
    // After the first part that is not all ones, only zero parts may follow.
    bool partial = false;
    for (int part = 0; part < 4; ++part) {
        if (partial && bits[part] != 0) return 0;
        if (bits[part] != 8) partial = true;
    }
    return 1;
}

int ReadSubnetMask(char (&destination)[kTextSize]) {
    char value[kTextSize];
    ReadSetting("subnetmask", value);
    if (!IsDottedQuad(value) || std::strcmp(value, kAllOnes) == 0 || !IsContiguousMask(value))
        CopyText(kNoAddress, destination);
    else
        CopyText(value, destination);
    return 0;
}

int ReadRouter(char (&destination)[kTextSize]) {
    char value[kTextSize];
    ReadSetting("router", value);
    if (!IsDottedQuad(value) || std::strcmp(value, kAllOnes) == 0)
        CopyText(kNoAddress, destination);
    else
        CopyText(value, destination);
    return 0;
}
