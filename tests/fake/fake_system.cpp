/*
 * Answers what the program asks about the clock, the process, the host and its folders out of the
 * fields of the current fake, so a test scripts an answer by setting a field before the code under
 * test runs. A sleep does not wait: it moves the same tick that the tick count returns and that
 * the wake timer's expiry is measured against. Profile strings are the exception, as they go on to
 * the INI reader.
 */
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
    // The clock moves before the call returns, so a sleep of 3000 at tick 1000 leaves 4000.
    Fake().tick += milliseconds;
    Journal("sleep " + std::to_string(milliseconds));
}

// The fake is one thread's: the work runs at once, on the caller's thread.
bool RunOnWorker(std::function<void()> work) {
    // A refused worker leaves neither a count nor a journal entry, and the work has not run.
    if (Fake().failWorker) return false;
    ++Fake().workersStarted;
    Journal("worker");
    work();
    return true;
}

// The fake system's code page is Shift-JIS (a Japanese Windows) unless a test says otherwise.
bool IsDoubleByteLead(unsigned char byte) {
    if (!Fake().shiftJisCodePage) return false;
    // For example 0x83 begins a double-byte character, while 0xB1, a half-width katakana, stands
    // alone.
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

bool FolderIsWritable(const char* folder) {
    const auto& listed = Fake().unwritableFolders;
    return std::find(listed.begin(), listed.end(), folder) == listed.end();
}

bool FileIsReadable(const char* path) {
    const auto& listed = Fake().readableFiles;
    return std::find(listed.begin(), listed.end(), path) != listed.end();
}

namespace {

bool GiveText(const std::string& text, char* out, std::size_t size) {
    if (size != 0) out[0] = '\0';
    // A path is given whole or not at all: four characters need a size of at least 5, and a
    // refusal leaves an empty string.
    if (text.empty() || text.size() >= size) return false;
    CopyText(text, out, size);
    return true;
}

}  // namespace

bool RunningProgramPath(char* out, std::size_t size) {
    return GiveText(Fake().runningProgram, out, size);
}

bool UserFolder(UserFolderKind kind, bool create, char* out, std::size_t size) {
    switch (kind) {
        case UserFolderKind::State:
            if (!GiveText(Fake().stateFolder, out, size)) return false;
            // Noted only once the path was given, so an unset or overlong state folder adds no
            // entry.
            if (create) Fake().madeFolders.push_back(out);
            return true;
        case UserFolderKind::Config:
            return GiveText(Fake().configFolder, out, size);
        case UserFolderKind::SystemConfig:
            return GiveText(Fake().systemConfigFolder, out, size);
    }
    return false;
}
