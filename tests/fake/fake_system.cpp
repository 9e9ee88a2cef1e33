#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/posix/ini_profile.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/fake_record.h"

using fake::CopyText;
using fake::Journal;

// ---------------------------------------------------------------- system

std::uint32_t TickCount() {
    return Fake().tick;
}
std::uint32_t ProcessId() {
    return Fake().processId;
}
FirewallKind SystemFirewall() {
    return Fake().firewall;
}

void SleepMs(unsigned milliseconds) {
    Fake().sleeps.push_back(milliseconds);
    Fake().tick += milliseconds;
    Journal("sleep " + std::to_string(milliseconds));
}

// The fake system's code page is Shift-JIS (a Japanese Windows) unless a test says otherwise.
bool IsDoubleByteLead(unsigned char byte) {
    if (!Fake().shiftJisCodePage) return false;
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

LocalTime CurrentLocalTime() {
    return Fake().now;
}

int QueryHostName(char* buffer, std::size_t size) {
    if (Fake().hostNameResult != 0) return Fake().hostNameResult;
    CopyText(Fake().hostName, buffer, size);
    return 0;
}

int ResolveHostAddress(const char*, std::uint8_t address[4]) {
    if (Fake().resolveResult != 0) return Fake().resolveResult;
    std::memcpy(address, Fake().hostAddress, 4);
    return 0;
}

int ReadProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                      std::size_t size, const char* file) {
    return ReadIniProfileString(section, key, defaultValue, buffer, size, file);
}
