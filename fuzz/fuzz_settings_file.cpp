// The profile reader and the two settings on arbitrary files: every text read is terminated
// inside its buffer, and the subnet mask and router come back as "0.0.0.0" or as a checked
// dotted quad exactly as the file gives it.
//
// Input: the key asked for, the reader's buffer size (1 to 80), the section asked for, then
// the file's bytes.

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/posix/ini_profile.h"
#include "setup/settings_file.h"
#include "tests/fake/fake_platform.h"

namespace {

constexpr std::array<const char*, 4> kKeys = {"subnetmask", "router", "SubnetMask", "other"};
constexpr std::array<const char*, 3> kSections = {"TORVA", "torva", "ELSE"};
constexpr char kDefault[] = "0.0.0.0";
constexpr unsigned char kUntouched = 0xA5;

// Reads through a buffer of exactly `size` bytes and checks that the text ends inside it.
std::string ReadChecked(const char* section, const char* key, const std::string& file,
                        std::size_t size) {
    auto buffer = std::make_unique<char[]>(size);
    std::memset(buffer.get(), kUntouched, size);
    const int length =
        ReadIniProfileString(section, key, kDefault, buffer.get(), size, file.c_str());
    FUZZ_CHECK(length >= 0 && static_cast<std::size_t>(length) < size, "length %d for size %zu",
               length, size);
    FUZZ_CHECK(buffer[length] == '\0', "text not terminated at its length %d", length);
    FUZZ_CHECK(std::strlen(buffer.get()) == static_cast<std::size_t>(length));
    return buffer.get();
}

bool OnlyDigitsAndDots(const char* text) {
    std::size_t dots = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '.')
            ++dots;
        else if (*p < '0' || *p > '9')
            return false;
    }
    return dots == 3 && std::strlen(text) <= 15;
}

// Each setting is "0.0.0.0" or the 79-character value of its key that passed the checks.
void CheckSetting(const char* value, const std::string& asRead, bool isMask) {
    FUZZ_CHECK(std::strlen(value) <= kTextSize - 1);
    if (std::strcmp(value, kDefault) == 0) return;
    FUZZ_CHECK(IsDottedQuad(value) == 1 && OnlyDigitsAndDots(value), "accepted [%s]", value);
    FUZZ_CHECK(asRead == value, "stored [%s], the file gives [%s]", value, asRead.c_str());
    FUZZ_CHECK(std::strcmp(value, "255.255.255.255") != 0, "all ones accepted");
    if (isMask) FUZZ_CHECK(IsContiguousMask(value) == 1, "mask [%s] is not contiguous", value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchDirectory() + "/TORVA.INI";
    InputReader input(data, size);
    const char* key = kKeys[input.Byte() % kKeys.size()];
    const std::size_t bufferSize = 1 + input.Byte() % kTextSize;
    const char* section = kSections[input.Byte() % kSections.size()];
    WriteWholeFile(path, input.Rest(), input.RestSize());

    ResetFake();
    ReadChecked(section, key, path, bufferSize);
    const std::string missing = ReadChecked(section, key, path + ".missing", bufferSize);
    FUZZ_CHECK(missing == std::string(kDefault).substr(0, bufferSize - 1), "missing file gave [%s]",
               missing.c_str());

    UseSettingsFile(path.c_str(), "TORVA");
    auto mask = std::make_unique<char[][kTextSize]>(1);
    auto router = std::make_unique<char[][kTextSize]>(1);
    std::memset(mask[0], kUntouched, kTextSize);
    std::memset(router[0], kUntouched, kTextSize);
    FUZZ_CHECK(ReadSubnetMask(mask[0]) == 0 && ReadRouter(router[0]) == 0);
    CheckSetting(mask[0], ReadChecked("TORVA", "subnetmask", path, kTextSize), true);
    CheckSetting(router[0], ReadChecked("TORVA", "router", path, kTextSize), false);
    return 0;
}
