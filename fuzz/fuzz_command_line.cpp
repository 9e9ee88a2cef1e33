// The command line's arguments and the reader of the password's line on arbitrary bytes.
//
// The arguments: whatever they are, they are read or refused with one line that no terminal
// would take for an escape; what is read holds what the run relies on (a MAC as the device
// list shows it, one of the two password sources, a log path the packet log keeps).
// The password's line: whatever the source gives, and however it hands it out, no more than the
// line's room is asked of it, and the line is the source's first, without its end, or refused.
//
// Input: one byte whose low bit chooses the arguments (0) or the password's line (1).
//   arguments: bit 1 of that byte chooses `list` or `provision`; the rest is the arguments,
//     split at NUL bytes.
//   password's line: a byte for the most bytes a read hands out (1 to 256), a byte whose low
//     bit makes the source endless and a byte it then repeats for ever; the rest is the source.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/first_line.h"
#include "fuzz/fuzz_support.h"
#include "platform/system.h"

namespace {

constexpr std::size_t kMost = 78;  // the setup form's field, as the command line reads it
constexpr std::size_t kMostArguments = 64;

bool IsListedMac(const std::string& mac) {
    if (mac.size() != 17) return false;
    for (std::size_t i = 0; i < 17; ++i) {
        const char c = mac[i];
        if (i % 3 == 2 ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

void Arguments(bool list, std::string_view rest) {
    std::vector<std::string> words;
    while (words.size() < kMostArguments) {
        const std::size_t nul = rest.find('\0');
        words.emplace_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    std::vector<const char*> argv = {"torva", list ? "list" : "provision"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    CliOptions options;
    std::string error;
    if (!ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error)) {
        FUZZ_CHECK(!error.empty());
        for (char c : error) {
            const auto byte = static_cast<unsigned char>(c);
            FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, "control byte %02X in '%s'", byte,
                       error.c_str());
        }
        return;
    }
    if (options.mode == CliMode::Help || options.mode == CliMode::Version) return;
    FUZZ_CHECK(options.mode == (list ? CliMode::List : CliMode::Provision));
    FUZZ_CHECK(options.seconds >= 1 && options.seconds <= 86400, "%u s", options.seconds);
    FUZZ_CHECK(options.logPath.size() < kPathSize && options.settingsPath.size() < kPathSize);
    if (list) return;
    FUZZ_CHECK(options.planPath.empty() != options.mac.empty());
    FUZZ_CHECK(options.mac.empty() == options.address.empty());
    if (!options.mac.empty()) FUZZ_CHECK(IsListedMac(options.mac), "MAC '%s'", options.mac.c_str());
    FUZZ_CHECK(options.passwordFile.empty() || !options.passwordFromStdin);
    FUZZ_CHECK(!options.userGiven || !options.userName.empty());
}

void PasswordLine(InputReader& input) {
    const std::size_t block = input.Byte() + std::size_t{1};
    const bool endless = (input.Byte() & 1) != 0;
    const char tail = static_cast<char>(input.Byte());
    const std::string_view given(reinterpret_cast<const char*>(input.Rest()), input.RestSize());
    std::string source(given);
    std::size_t at = 0;
    std::size_t handed = 0;
    const ReadBlock read = [&](char* buffer, std::size_t size) -> long {
        FUZZ_CHECK(size > 0, "an empty read asked");
        std::size_t n = std::min(size, block);
        if (at < source.size()) {
            n = std::min(n, source.size() - at);
            std::memcpy(buffer, source.data() + at, n);
            at += n;
        } else if (endless) {
            std::memset(buffer, tail, n);
        } else {
            n = 0;
        }
        handed += n;
        return static_cast<long>(n);
    };
    std::string line;
    std::size_t taken = 0;
    const LineEnd end = ReadFirstLine(read, kMost, line, taken);
    FUZZ_CHECK(handed <= kMost + 2, "%zu bytes asked of the source", handed);

    // What the first line of the source is, worked out on its first kMost + 2 bytes.
    std::string head = source.substr(0, kMost + 2);
    if (endless) head.resize(kMost + 2, tail);
    const std::size_t lf = head.find('\n');
    const bool whole = lf != std::string::npos || head.size() < kMost + 2;
    std::string first = head.substr(0, lf);
    if (whole && !first.empty() && first.back() == '\r') first.pop_back();
    if (head.empty()) {
        FUZZ_CHECK(end == LineEnd::Nothing);
        return;
    }
    if (!whole || first.size() > kMost) {
        FUZZ_CHECK(end == LineEnd::TooLong, "a line of %zu bytes read", line.size());
        FUZZ_CHECK(line.size() == kMost && head.compare(0, kMost, line) == 0);
        return;
    }
    FUZZ_CHECK(end == LineEnd::Read);
    FUZZ_CHECK(line == first, "'%s' read, '%s' expected", line.c_str(), first.c_str());
    FUZZ_CHECK(taken == (lf == std::string::npos ? head.size() : lf + 1) && taken <= handed);
    bool control = false;
    for (char c : line) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    FUZZ_CHECK(ControlCharacterFault(line).empty() == !control);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const std::uint8_t choice = input.Byte();
    if ((choice & 1) == 0) {
        Arguments((choice & 2) != 0,
                  std::string_view(reinterpret_cast<const char*>(input.Rest()), input.RestSize()));
    } else {
        PasswordLine(input);
    }
    return 0;
}
