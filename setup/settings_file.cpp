#include "setup/settings_file.h"
#include "setup/settings_file_test_seam.h"

#include <cstring>

#include "platform/system.h"

namespace {

char settingsFilePath[kPathSize];
char settingsSection[kSectionSize];

constexpr char kNoAddress[] = "0.0.0.0";
constexpr char kAllOnes[] = "255.255.255.255";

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

void UseSettingsFile(const char* path, const char* section) {
    // Either text may be the one held now.
    char newPath[kPathSize] = {};
    char newSection[kSectionSize] = {};
    const std::size_t pathLength = std::strlen(path);
    const std::size_t sectionLength = std::strlen(section);
    if (pathLength < sizeof newPath && sectionLength < sizeof newSection) {
        std::memcpy(newPath, path, pathLength);
        std::memcpy(newSection, section, sectionLength);
    }
    std::memcpy(settingsFilePath, newPath, sizeof newPath);
    std::memcpy(settingsSection, newSection, sizeof newSection);
}

const char* SettingsFilePath() {
    return settingsFilePath;
}

const char* SettingsSection() {
    return settingsSection;
}

int IsDottedQuad(const char* text) {
    std::uint8_t bytes[4];
    return ParseAddress(text, bytes) ? 1 : 0;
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
    std::uint8_t values[4];
    if (!ParseAddress(text, values)) return 0;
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

int IsUsableSubnetMask(const char* text) {
    return IsDottedQuad(text) && std::strcmp(text, kAllOnes) != 0 && IsContiguousMask(text) ? 1 : 0;
}

int ReadSubnetMask(char (&destination)[kTextSize]) {
    char value[kTextSize];
    ReadSetting("subnetmask", value);
    if (!IsUsableSubnetMask(value))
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
