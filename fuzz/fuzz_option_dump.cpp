// The option-area dump of received and sent records on arbitrary messages: the record stays
// inside its 10240-byte buffer, every byte of the area is shown exactly once in order, and in
// a sent reply no data byte of option 43 is shown in hex.
//
// Input: 1 control byte (bit 0: the dump under test is masked), then the 492-byte message
// (zero-filled where the input is short).

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "log/packet_log.h"
#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/fake_platform.h"

namespace {

constexpr char kPassword[] = "Zq#7!secret";
// Stands for the head and header lines that precede the dump in a record (under 1000 bytes).
const std::string kRecordHead(1000, 'h');

std::string Hex(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// What the dump must show for each of the 256 bytes, in order: its hex digits, or "**" for a
// data byte of option 43 when masked. Walked the way the dump walks: cookie, then entries,
// an end option is one byte, a pad shows the rest of the area raw.
std::vector<std::string> ExpectedTokens(const OptionArea& area, bool masked) {
    std::vector<std::string> tokens;
    for (std::uint8_t byte : area) tokens.push_back(Hex(byte));
    std::size_t i = HasMagicCookie(area) ? 4 : 0;
    while (i < kOptionAreaSize && area[i] != DHCP_PAD_OPT) {
        if (area[i] == DHCP_END_OPT) {
            ++i;
            continue;
        }
        const std::size_t length = i + 1 < kOptionAreaSize ? area[i + 1] : 0;
        if (masked && area[i] == DHCP_VENDER_SPEC)
            for (std::size_t j = i + 2; j < i + 2 + length && j < kOptionAreaSize; ++j)
                tokens[j] = "**";
        i += 2 + length;
    }
    return tokens;
}

// The byte tokens of a dump: on each line (ended by LF or CR LF) the groups between "\t:" and
// " ---> ".
std::vector<std::string> DumpTokens(const std::string& dump) {
    std::vector<std::string> tokens;
    std::size_t lineStart = 0;
    while (lineStart < dump.size()) {
        std::size_t lineEnd = dump.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = dump.size();
        std::string line = dump.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::size_t open = line.find("\t:");
        const std::size_t arrow = line.find(" ---> ");
        FUZZ_CHECK(open != std::string::npos && arrow != std::string::npos && open < arrow,
                   "dump line without its frame: [%s]", line.c_str());
        for (std::size_t at = open + 2; at < arrow; at += 3) {
            FUZZ_CHECK(line[at] == ' ' && at + 3 <= arrow, "bad group in [%s]", line.c_str());
            tokens.push_back(line.substr(at + 1, 2));
        }
    }
    return tokens;
}

void CheckDump(const std::string& dump, const OptionArea& area, bool masked, const char* what) {
    const std::vector<std::string> shown = DumpTokens(dump);
    const std::vector<std::string> expected = ExpectedTokens(area, masked);
    FUZZ_CHECK(shown.size() == expected.size(), "%s: %zu byte groups for 256 bytes", what,
               shown.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(shown[i] == expected[i], "%s: byte %zu shown as %s, expected %s", what, i,
                   shown[i].c_str(), expected[i].c_str());
}

void CheckRecordBounds(const LogRecord& record, const char* what) {
    FUZZ_CHECK(record.length < kRecordBufferSize, "%s: length %zu", what, record.length);
    FUZZ_CHECK(std::strlen(record.text) == record.length, "%s: length field disagrees", what);
}

// The value of the hardware-address line (its first occurrence: it precedes every free text).
std::string MacLine(const std::string& text) {
    const std::string label = "Client Hardware(MAC) address : ";
    const std::size_t at = text.find(label);
    FUZZ_CHECK(at != std::string::npos, "no hardware-address line");
    const std::size_t end = text.find_first_of("\r\n", at);
    return text.substr(at + label.size(), end - at - label.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string logPath = ScratchDirectory() + "/TORVA.LOG";
    InputReader input(data, size);
    const bool masked = (input.Byte() & 1) != 0;
    BootpMessage message{};
    std::memcpy(&message, input.Rest(), std::min(input.RestSize(), sizeof message));
    char mac[kTextSize];
    MacText(message, mac);

    ResetFake();
    UsePacketLogFile(logPath.c_str());
    std::snprintf(g_state.newIp, sizeof g_state.newIp, "192.168.0.77");
    std::snprintf(g_state.userName, sizeof g_state.userName, "admin");
    std::snprintf(g_state.password, sizeof g_state.password, "%s", kPassword);

    // The dump alone, behind a record head as long as a real one.
    auto record = std::make_unique<LogRecord>();
    std::memcpy(record->text, kRecordHead.data(), kRecordHead.size());
    record->length = kRecordHead.size();
    DumpOptionArea(*record, message.options, masked);
    CheckRecordBounds(*record, "dump");
    CheckDump(std::string(record->text + kRecordHead.size()), message.options, masked, "dump");

    // The sent-reply record: the message as a reply about to go out.
    LogRecordPtr sent = BuildSentReplyRecord(message, g_state.newIp, g_state.userName);
    FUZZ_CHECK(sent != nullptr);
    CheckRecordBounds(*sent, "sent record");
    const std::string sentText(sent->text, sent->length);
    FUZZ_CHECK(sentText.find(kPassword) == std::string::npos, "the password reached the record");
    FUZZ_CHECK(sentText.find("Inputed password for LX-Server : ********\r\n") != std::string::npos);
    FUZZ_CHECK(MacLine(sentText) == mac, "sent record MAC [%s], MAC text [%s]",
               MacLine(sentText).c_str(), mac);
    {
        // The dump follows the hardware-address line and, with the cookie, the cookie line.
        std::size_t dumpStart = sentText.find('\n', sentText.find("Client Hardware(MAC)")) + 1;
        const std::string cookieLine = "including `Magic cookie'!!!\r\n";
        if (HasMagicCookie(message.options)) {
            FUZZ_CHECK(sentText.compare(dumpStart, cookieLine.size(), cookieLine) == 0);
            dumpStart += cookieLine.size();
        }
        CheckDump(sentText.substr(dumpStart), message.options, true, "sent record");
    }

    // The received-packet record, as it reaches the file (started afresh for each input).
    UsePacketLogFile(logPath.c_str());
    FUZZ_CHECK(LogReceivedPacket(message, DatagramSource{{10, 0, 0, 9}, 68, 0, {}, false, {}},
                                 HasDeviceTag(message.options) == 1) == 0);
    std::string disk = ReadWholeFile(logPath);
    std::string text;
    for (std::size_t i = 0; i < disk.size(); ++i) {
        if (disk[i] == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
        text.push_back(disk[i]);
    }
    // The record is built as the file holds it, CR LF and all.
    FUZZ_CHECK(disk.size() < kRecordBufferSize, "received record of %zu bytes", disk.size());
    FUZZ_CHECK(MacLine(text) == mac, "received record MAC [%s]", MacLine(text).c_str());
    {
        // The label's last occurrence is the real one: host and file names come before it.
        const std::string label = "optional vendor-specific area(HEX) : ";
        const std::size_t at = text.rfind(label);
        FUZZ_CHECK(at != std::string::npos);
        const std::size_t verdict = text.rfind("\t: ");
        FUZZ_CHECK(verdict != std::string::npos && verdict > at);
        CheckDump(text.substr(at + label.size(), verdict - at - label.size()), message.options,
                  false, "received record");
    }
    return 0;
}
