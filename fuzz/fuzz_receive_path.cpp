// The whole receive path on arbitrary datagrams: the server socket's read event with the
// recording fake (receive buffer, HandleDatagram), the received-packet record in a scratch log
// file, the device-tag test and the state machine in every provisioning state.
//
// Input: 7 control bytes, then the datagram (longer than 2048 bytes arrives cut).
//   byte 0  provisioning state: 0 idle, 1 awaiting discover, 2 awaiting request
//   byte 1  bit 0 target = the datagram's MAC; bit 1 (when not) target empty, else another MAC;
//           bit 2 localIp = the datagram's option 54; bit 3 the send fails; bit 4 no host
//           name; bit 5 no record buffers; bit 6 the log appends; bit 7 the host name does not
//           resolve
//   byte 2  bit 0 no reply socket; bit 1 broadcast refused on the reply socket
//   byte 3-6 sender address

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "fuzz/fuzz_support.h"
#include "log/packet_log.h"
#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/refusing_new.h"

namespace {

constexpr std::size_t kReceiveBufferSize = 2048;
constexpr char kPassword[] = "Zq#7!secret";
constexpr char kUserName[] = "admin";
constexpr char kOtherMac[] = "00-11-22-33-44-55";
const auto kProgressWindow = reinterpret_cast<WindowRef>(0x7770);

bool Contains(const std::string& haystack, const char* needle) {
    return haystack.find(needle) != std::string::npos;
}

bool ContainsBytes(const std::vector<std::uint8_t>& haystack, const char* needle) {
    const std::size_t n = std::strlen(needle);
    return std::search(haystack.begin(), haystack.end(), needle, needle + n) != haystack.end();
}

// The first data bytes of an option, or absent; read without regard to any destination size.
bool OptionData(const BootpMessage& message, std::uint8_t code, std::uint8_t (&data)[255],
                int& length) {
    std::memset(data, 0, sizeof data);
    return HasMagicCookie(message.options) &&
           FindOption(code, message.options, length, data, sizeof data) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string logPath = ScratchDirectory() + "/TORVA.LOG";
    static unsigned runs = 0;

    InputReader input(data, size);
    const int stateChoice = input.Byte() % 3;
    const std::uint8_t choices = input.Byte();
    const std::uint8_t socketChoices = input.Byte();
    DatagramSource sender{};
    for (auto& b : sender.address) b = input.Byte();
    sender.port = 68;

    // The message the handler must see: the datagram's first 492 bytes, zeros where it is short.
    std::array<std::uint8_t, kReceiveBufferSize> expectedBuffer{};
    std::memcpy(expectedBuffer.data(), input.Rest(),
                std::min(input.RestSize(), expectedBuffer.size()));
    BootpMessage message;
    std::memcpy(&message, expectedBuffer.data(), sizeof message);

    // What an earlier datagram left in the receive buffer must never show through: a full
    // buffer of other bytes goes first (no log record for it, it is not under test).
    ResetFake();
    RefuseNothrowNew(true);
    OpenServerSocket(Fake().mainWindow);
    Fake().events.clear();
    Fake().incoming.push_back(
        FakeDatagram{std::vector<std::uint8_t>(kReceiveBufferSize, 0xEE), {}});
    OnServerSocketEvent(Fake().mainWindow, kSocketReadEvent);

    ResetFake();
    WindowRef mainWindow = Fake().mainWindow;
    UsePacketLogFile(logPath.c_str());
    // Appending now and then exercises the "at" path; the file is started afresh regularly so
    // that it never grows without bound.
    const bool appending = (choices & 0x40) != 0 && ++runs % 64 != 0;
    // A record of an empty message starts the file, so that this datagram's record appends.
    if (appending) LogReceivedPacket(BootpMessage{}, DatagramSource{}, false);
    const bool refusing = (choices & 0x20) != 0;
    RefuseNothrowNew(refusing);
    // Only what this datagram adds to the file is checked below (a dropped record leaves the
    // file as it was).
    const std::size_t logBefore = appending || refusing ? ReadWholeFile(logPath).size() : 0;
    Fake().failSend = (choices & 0x08) != 0;
    Fake().hostNameResult = (choices & 0x10) != 0 ? 1 : 0;
    Fake().resolveResult = (choices & 0x80) != 0 ? 1 : 0;
    OpenServerSocket(Fake().mainWindow);
    Fake().events.clear();
    Fake().incoming.push_back(FakeDatagram{
        std::vector<std::uint8_t>(input.Rest(), input.Rest() + input.RestSize()), sender});
    Fake().failUdpSocket = (socketChoices & 0x01) != 0;
    Fake().failBroadcastOnReply = (socketChoices & 0x02) != 0;
    const bool replyCanGoOut = !Fake().failSend && !Fake().hostNameResult &&
                               !Fake().resolveResult && !Fake().failUdpSocket &&
                               !Fake().failBroadcastOnReply;

    char mac[kTextSize];
    MacText(message, mac);
    FUZZ_CHECK(std::strlen(mac) <= 47, "MAC text of %zu characters", std::strlen(mac));
    char senderText[kTextSize];
    AddressText(sender.address, senderText);

    // A provisioning as the setup form leaves it.
    if ((choices & 0x01) != 0)
        std::snprintf(g_state.targetMac, sizeof g_state.targetMac, "%s", mac);
    else if ((choices & 0x02) != 0)
        std::snprintf(g_state.targetMac, sizeof g_state.targetMac, "%s", kOtherMac);
    std::snprintf(g_state.newIp, sizeof g_state.newIp, "192.168.0.77");
    std::snprintf(g_state.userName, sizeof g_state.userName, "%s", kUserName);
    std::snprintf(g_state.password, sizeof g_state.password, "%s", kPassword);
    const std::string token = BuildCredentialToken(kUserName, kPassword);
    std::snprintf(g_state.credentialToken, sizeof g_state.credentialToken, "%s", token.c_str());
    std::snprintf(g_state.subnetMask, sizeof g_state.subnetMask, "255.255.255.0");
    std::snprintf(g_state.router, sizeof g_state.router, "192.168.0.1");
    g_state.awaitingDiscover = stateChoice == 1;
    g_state.awaitingRequest = stateChoice == 2;
    KeepProgressWindow(stateChoice != 0 ? kProgressWindow : nullptr);
    FakeWindowOf(kProgressWindow).kind = "preparing";

    std::uint8_t optionBytes[255];
    int optionLength = 0;
    // The tool reads options into buffers of their own size (4 bytes for a server identifier,
    // 8 for the message type, 4 for the type when it only lists); a longer option counts as
    // absent there.
    const bool hasServerId =
        OptionData(message, DHCP_SERV_IDENTIFIER, optionBytes, optionLength) && optionLength <= 4;
    const std::array<std::uint8_t, 4> serverId = {optionBytes[0], optionBytes[1], optionBytes[2],
                                                  optionBytes[3]};
    if ((choices & 0x04) != 0 && hasServerId)
        std::memcpy(g_state.localIp, serverId.data(), 4);
    else
        std::memcpy(g_state.localIp, Fake().hostAddress, 4);

    // What the datagram must lead to, worked out before it is handled.
    const bool tagged = HasDeviceTag(message.options) == 1;
    const bool hasType = OptionData(message, DHCP_MSG_TYPE, optionBytes, optionLength);
    const int type = hasType && optionLength <= 8 ? optionBytes[0] : 0;
    const bool isNak = hasType && optionLength <= 4 && optionBytes[0] == DHCP_NAK;
    const bool fromTarget =
        g_state.targetMac[0] != '\0' && std::strcmp(g_state.targetMac, mac) == 0;
    const bool offerDue = tagged && type == DHCP_DISCOVER && stateChoice == 1 && fromTarget;
    const bool requestDue = tagged && !offerDue && stateChoice == 2 && fromTarget &&
                            type == DHCP_REQUEST && hasServerId &&
                            std::memcmp(g_state.localIp, serverId.data(), 4) == 0;

    // -1 also follows a refused verdict; only the receive failure's box means the read failed.
    OnServerSocketEvent(mainWindow, kSocketReadEvent);
    for (const auto& box : Fake().messages)
        FUZZ_CHECK(box.text != "Error on recvfrom()", "receive failed");
    FUZZ_CHECK(Fake().incoming.empty(), "the datagram was not taken");
    const std::vector<std::uint8_t> datagram(input.Rest(), input.Rest() + input.RestSize());

    FUZZ_CHECK(!(g_state.awaitingDiscover && g_state.awaitingRequest), "both flags set");
    for (const auto& sent : Fake().sent) {
        FUZZ_CHECK(sent.bytes.size() == sizeof(BootpMessage), "reply of %zu bytes",
                   sent.bytes.size());
        FUZZ_CHECK(sent.port == 68);
        // A reply copies the request's hardware address: a datagram that carries the password
        // itself (the fuzzer learns it from the comparisons) may put it there by itself.
        if (!ContainsBytes(datagram, kPassword))
            FUZZ_CHECK(!ContainsBytes(sent.bytes, kPassword), "the password went out in clear");
    }
    for (const auto& box : Fake().messages)
        FUZZ_CHECK(!Contains(box.text, kPassword), "the password was shown");

    if (!tagged) {
        // Anything without the tag is logged and changes nothing else.
        FUZZ_CHECK(Fake().rows.empty(), "an untagged datagram was listed");
        FUZZ_CHECK(Fake().sent.empty() && Fake().messages.empty());
        FUZZ_CHECK(g_state.awaitingDiscover == (stateChoice == 1));
        FUZZ_CHECK(g_state.awaitingRequest == (stateChoice == 2));
    } else if (offerDue) {
        // The target's discover must never be lost: it moves on and (unless the platform
        // refuses) an offer goes out.
        FUZZ_CHECK(g_state.awaitingDiscover == 0 && g_state.awaitingRequest == 1);
        FUZZ_CHECK(Fake().rows.empty(), "the target's discover was listed");
        if (replyCanGoOut) {
            FUZZ_CHECK(Fake().sent.size() == 1, "%zu offers sent", Fake().sent.size());
            const auto& offer = Fake().sent.front().bytes;
            FUZZ_CHECK(offer[0] == kBootReply && offer[236 + 6] == DHCP_OFFER);
            FUZZ_CHECK(std::memcmp(&offer[4], message.xid.data(), 4) == 0, "xid not echoed");
        }
    } else if (requestDue) {
        FUZZ_CHECK(g_state.awaitingRequest == 0 && g_state.awaitingDiscover == 0);
        FUZZ_CHECK(!Fake().timerArmed && CountEvents("kill-timer") >= 1);
        FUZZ_CHECK(Fake().windows[mainWindow].enabled, "main window left disabled");
        FUZZ_CHECK(Fake().windows[kProgressWindow].destroyed, "progress window left open");
        FUZZ_CHECK(Fake().sent.size() <= 1);
    } else {
        // Any other tagged datagram only keeps the list current.
        FUZZ_CHECK(Fake().sent.empty(), "a reply to a datagram that asked for none");
        FUZZ_CHECK(g_state.awaitingDiscover == (stateChoice == 1));
        FUZZ_CHECK(g_state.awaitingRequest == (stateChoice == 2));
        if (!isNak) {
            FUZZ_CHECK(Fake().rows.size() == 1 && Fake().rows[0].mac == mac, "not listed");
            const std::string shown = std::strcmp(senderText, "0.0.0.0") == 0 ? "" : senderText;
            FUZZ_CHECK(Fake().rows[0].address == shown);
        }
    }

    const std::string log = ReadWholeFile(logPath);
    // The record shows the datagram's own bytes: a datagram that carries the password puts it
    // in the log by itself.
    if (!ContainsBytes(datagram, kPassword))
        FUZZ_CHECK(!Contains(log.substr(std::min(logBefore, log.size())), kPassword),
                   "the password reached the log");
    if (!refusing && !appending) {
        // The file was started afresh: it opens with this datagram's record. Only its fixed
        // lines are read by position; host and boot file names may hold any text.
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < log.size() && lines.size() < 11;) {
            std::size_t end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            at = end + 1;
        }
        FUZZ_CHECK(lines.size() == 11, "a record of %zu lines", lines.size());
        FUZZ_CHECK(lines[0] == "Sat Dec 05 09:07:03 2026", "time stamp [%s]", lines[0].c_str());
        FUZZ_CHECK(lines[2] == std::string("Packet Header IP Address : ") + senderText);
        FUZZ_CHECK(lines[10] == std::string("Client Hardware(MAC) address : ") + mac,
                   "hardware-address line [%s], MAC text [%s]", lines[10].c_str(), mac);
        // The verdict line is the last of the received record; a reply's record holds none.
        const std::size_t yes = log.rfind("\t: A client of LX-Server.\r\n");
        const std::size_t no = log.rfind("\t: Not a client of LX-Server.\r\n");
        FUZZ_CHECK(yes != no, "no verdict line");
        const bool saysTagged = no == std::string::npos || (yes != std::string::npos && yes > no);
        FUZZ_CHECK(saysTagged == tagged, "verdict line disagrees with the device-tag test");
    }
    return 0;
}
