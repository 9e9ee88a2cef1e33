// The whole receive path on arbitrary datagrams: the server socket's read event with the
// recording fake (receive buffer, the window's road), the received-packet record in a scratch
// log file, the device-tag test and the setup form's exchange in each of its phases, served on
// to its ending.
//
// Input: 7 control bytes, then the datagram (longer than 2048 bytes arrives cut).
//   byte 0  the exchange on the window's road: 0 none, 1 awaiting the discover, 2 awaiting the
//           request (the pauses after the offer are over), 3 in the pauses after the offer
//   byte 1  bit 0 the exchange's camera = the datagram's MAC; bit 1 (when not) a camera without
//           a MAC, else another MAC; bit 2 the PC's address (which the replies name) = the
//           datagram's option 54; bit 3 the send fails; bit 4 no host name; bit 5 no record
//           buffers; bit 6 the log appends; bit 7 the host name does not resolve
//   byte 2  bit 0 no reply socket; bit 1 broadcast refused on the reply socket
//   byte 3-6 sender address

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/answer_check.h"
#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "fuzz/fuzz_support.h"
#include "log/packet_log.h"
#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "setup/setup_form.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/refusing_new.h"
#include "tests/fake/road_clock.h"

namespace {

constexpr std::size_t kReceiveBufferSize = 2048;
constexpr char kPassword[] = "Zq#7!secret";
constexpr char kUserName[] = "admin";
constexpr std::array<std::uint8_t, 6> kOtherMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr char kOtherMacText[] = "00-11-22-33-44-55";

enum class Phase { none, awaitingDiscover, awaitingRequest, pausing };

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

// A reply answers `request`: it is addressed to the same hardware address.
bool Answers(const std::vector<std::uint8_t>& reply, const BootpMessage& request) {
    return std::memcmp(&reply[28], request.chaddr.data(), request.chaddr.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string logPath = ScratchDirectory() + "/TORVA.LOG";
    static unsigned runs = 0;

    InputReader input(data, size);
    Phase phase = static_cast<Phase>(input.Byte() % 4);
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
    // A record of an empty message starts the file, so that this datagram's record appends;
    // else the first record of this run starts it afresh, and the last run's file is no more.
    if (appending)
        LogReceivedPacket(BootpMessage{}, DatagramSource{}, false);
    else
        std::remove(logPath.c_str());

    char mac[kTextSize];
    MacText(message, mac);
    FUZZ_CHECK(std::strlen(mac) <= 47, "MAC text of %zu characters", std::strlen(mac));
    char senderText[kTextSize];
    AddressText(sender.address, senderText);

    std::uint8_t optionBytes[255];
    int optionLength = 0;
    // The tool reads options into buffers of their own size (4 bytes for a server identifier,
    // 8 for the message type, 4 for the type when it only lists); a longer option counts as
    // absent there.
    const bool hasServerId =
        OptionData(message, DHCP_SERV_IDENTIFIER, optionBytes, optionLength) && optionLength <= 4;
    const std::array<std::uint8_t, 4> serverId = {optionBytes[0], optionBytes[1], optionBytes[2],
                                                  optionBytes[3]};
    if ((choices & 0x04) != 0 && hasServerId) std::memcpy(Fake().hostAddress, serverId.data(), 4);

    // The setup form's OK as RunSetup carries it out, for the camera the control byte names,
    // then the exchange brought to its phase by that camera's discover and the time after it.
    BootpMessage discover = BuildDeviceRequest(DeviceRequest{});
    discover.hlen = message.hlen;
    discover.chaddr = message.chaddr;
    std::string targetMac;
    if ((choices & 0x01) != 0) {
        targetMac = mac;
    } else if ((choices & 0x02) != 0) {
        targetMac = kOtherMacText;
        discover.hlen = 6;
        discover.chaddr = {};
        std::memcpy(discover.chaddr.data(), kOtherMac.data(), 6);
    }
    // A camera without a MAC never takes a discover: its exchange stays with the order.
    if (targetMac.empty() && phase != Phase::none) phase = Phase::awaitingDiscover;
    std::array<std::uint8_t, 4> pcAddress{};  // what the offer named as this PC
    OpenServerSocket(mainWindow);
    if (phase != Phase::none) {
        FUZZ_CHECK(StartWindowOrder(targetMac.c_str(), "192.168.0.77", kUserName, kPassword),
                   "the exchange did not start");
        FUZZ_CHECK(g_state.password[0] == '\0' && g_state.credentialToken[0] == '\0',
                   "the order's secrets stayed in the state");
    }
    if (phase == Phase::pausing || phase == Phase::awaitingRequest) {
        DatagramSource camera{};
        camera.port = 68;
        WindowRoad().Handle(discover, camera);
        FUZZ_CHECK(Fake().sent.size() == 1 && SingleExchangeRunning(), "the offer did not go out");
        std::memcpy(pcAddress.data(), &Fake().sent.front().bytes[20], 4);
        Elapse(phase == Phase::pausing ? 1000 : 13000);
        FUZZ_CHECK(SingleExchangeRunning(), "the exchange ended without its request");
    }
    const bool running = phase != Phase::none;

    const bool refusing = (choices & 0x20) != 0;
    RefuseNothrowNew(refusing);
    // Only what this datagram adds to the file is checked below (a dropped record leaves the
    // file as it was).
    const std::size_t logBefore = ReadWholeFile(logPath).size();
    Fake().failSend = (choices & 0x08) != 0;
    Fake().hostNameResult = (choices & 0x10) != 0 ? 1 : 0;
    Fake().resolveResult = (choices & 0x80) != 0 ? 1 : 0;
    Fake().events.clear();
    Fake().sent.clear();
    Fake().rows.clear();
    Fake().messages.clear();
    Fake().postedCommands.clear();
    Fake().incoming.push_back(FakeDatagram{
        std::vector<std::uint8_t>(input.Rest(), input.Rest() + input.RestSize()), sender});
    Fake().failUdpSocket = (socketChoices & 0x01) != 0;
    Fake().failBroadcastOnReply = (socketChoices & 0x02) != 0;
    const bool replyCanGoOut = !Fake().failSend && !Fake().hostNameResult &&
                               !Fake().resolveResult && !Fake().failUdpSocket &&
                               !Fake().failBroadcastOnReply;
    const std::string labelBefore =
        ProgressWindow() ? FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL] : "";

    // What the datagram must lead to, worked out before it is handled.
    const bool tagged = HasDeviceTag(message.options) == 1;
    const bool hasType = OptionData(message, DHCP_MSG_TYPE, optionBytes, optionLength);
    const int type = hasType && optionLength <= 8 ? optionBytes[0] : 0;
    const bool isNak = hasType && optionLength <= 4 && optionBytes[0] == DHCP_NAK;
    const bool fromTarget = running && !targetMac.empty() && targetMac == mac;
    const bool offerDue =
        tagged && type == DHCP_DISCOVER && phase == Phase::awaitingDiscover && fromTarget;
    // A server identifier that does not fit its buffer reads as none, 0.0.0.0.
    const std::array<std::uint8_t, 4> named =
        hasServerId ? serverId : std::array<std::uint8_t, 4>{};
    const bool namesThisPc = type == DHCP_REQUEST && named == pcAddress;
    const bool requestHeld = tagged && fromTarget && phase == Phase::pausing && namesThisPc;
    const bool requestDue = tagged && fromTarget && phase == Phase::awaitingRequest && namesThisPc;

    // -1 also follows a refused verdict; only the receive failure's box means the read failed.
    OnServerSocketEvent(mainWindow, kSocketReadEvent);
    for (const auto& box : Fake().messages)
        FUZZ_CHECK(box.text != "Error on recvfrom()", "receive failed");
    FUZZ_CHECK(Fake().incoming.empty(), "the datagram was not taken");
    const std::vector<std::uint8_t> datagram(input.Rest(), input.Rest() + input.RestSize());
    const std::string log = ReadWholeFile(logPath);
    const std::string record = log.substr(std::min(logBefore, log.size()));

    const auto checkNothingLeaks = [&datagram] {
        for (const auto& sent : Fake().sent) {
            FUZZ_CHECK(sent.bytes.size() == sizeof(BootpMessage), "reply of %zu bytes",
                       sent.bytes.size());
            FUZZ_CHECK(sent.port == 68);
            // A reply copies the request's hardware address: a datagram that carries the
            // password itself (the fuzzer learns it from the comparisons) may put it there by
            // itself.
            if (!ContainsBytes(datagram, kPassword))
                FUZZ_CHECK(!ContainsBytes(sent.bytes, kPassword), "the password went out in clear");
        }
        for (const auto& box : Fake().messages)
            FUZZ_CHECK(!Contains(box.text, kPassword), "the password was shown");
        FUZZ_CHECK(g_state.password[0] == '\0' && g_state.credentialToken[0] == '\0',
                   "the order's secrets came back to the state");
    };
    checkNothingLeaks();
    // A reply that could not go out ends the program: every exchange forgotten, its box, the
    // window's Cancel posted.
    const bool replyFailed = ServerSocket() == kNoSocket;
    if (replyFailed) {
        FUZZ_CHECK(!WindowRoad().HasExchange(targetMac.c_str()), "an exchange outlived the road");
        FUZZ_CHECK(Fake().messages.size() == 1 &&
                       Fake().postedCommands == std::vector<int>{IDC_CANCEL_BUTTON},
                   "a failed reply was not told");
    }
    const bool stillRunning =
        running && !replyFailed && WindowRoad().HasExchange(targetMac.c_str());
    FUZZ_CHECK(stillRunning == SingleExchangeRunning() || replyFailed,
               "the window and the road disagree on the exchange");
    const std::string label =
        ProgressWindow() ? FakeWindowOf(ProgressWindow()).texts[IDC_PROGRESS_LABEL] : "";

    if (!tagged) {
        // Anything without the tag is logged and changes nothing else.
        FUZZ_CHECK(Fake().rows.empty(), "an untagged datagram was listed");
        FUZZ_CHECK(Fake().sent.empty() && Fake().messages.empty());
        FUZZ_CHECK(stillRunning == running && label == labelBefore, "the exchange moved on");
    } else if (offerDue) {
        // The camera's discover must never be lost: it is offered its address (unless the
        // platform refuses the reply), and never listed.
        FUZZ_CHECK(Fake().rows.empty(), "the camera's discover was listed");
        if (replyCanGoOut) {
            FUZZ_CHECK(Fake().sent.size() == 1, "%zu offers sent", Fake().sent.size());
            const auto& offer = Fake().sent.front().bytes;
            FUZZ_CHECK(offer[0] == kBootReply && offer[236 + 6] == DHCP_OFFER);
            FUZZ_CHECK(std::memcmp(&offer[4], message.xid.data(), 4) == 0, "xid not echoed");
            FUZZ_CHECK(Answers(offer, message), "the offer went to another camera");
            FUZZ_CHECK(stillRunning, "the offered camera's exchange ended");
        }
    } else if (requestHeld) {
        // Held through the pauses: nothing goes out yet, and nothing is listed.
        FUZZ_CHECK(Fake().sent.empty(), "a request answered within the pauses");
        FUZZ_CHECK(Fake().rows.empty(), "the held request was listed");
        FUZZ_CHECK(stillRunning, "the exchange ended on a held request");
    } else if (requestDue) {
        // The request is judged: acknowledged or refused, the exchange ends either way.
        FUZZ_CHECK(!stillRunning, "the judged request left the exchange running");
        FUZZ_CHECK(Fake().rows.size() <= 1);
        FUZZ_CHECK(Fake().sent.size() <= 1);
        for (const auto& sent : Fake().sent) {
            FUZZ_CHECK(sent.bytes[236 + 6] == DHCP_ACK, "the answer was no acknowledgement");
            FUZZ_CHECK(Answers(sent.bytes, message), "the acknowledgement went to another camera");
        }
    } else {
        // Any other tagged datagram only keeps the list current.
        FUZZ_CHECK(Fake().sent.empty(), "a reply to a datagram that asked for none");
        FUZZ_CHECK(stillRunning == running && label == labelBefore, "the exchange moved on");
        if (!isNak) {
            FUZZ_CHECK(Fake().rows.size() == 1 && Fake().rows[0].mac == mac, "not listed");
            const std::string shown = std::strcmp(senderText, "0.0.0.0") == 0 ? "" : senderText;
            FUZZ_CHECK(Fake().rows[0].address == shown);
        }
    }

    // Whatever is left is served to its ending: the pauses and the reply time pass. Every
    // ending leaves no exchange behind (its secrets go with it), the main window enabled and the
    // progress window closed.
    if (stillRunning) {
        Elapse(13000 + REPLY_TIMER_MS);
        checkNothingLeaks();
        FUZZ_CHECK(!WindowRoad().HasExchange(targetMac.c_str()), "an exchange never ended");
        if (ServerSocket() != kNoSocket) {
            FUZZ_CHECK(!SingleExchangeRunning(), "the window still waits for the exchange");
            FUZZ_CHECK(FakeWindowOf(mainWindow).enabled, "main window left disabled");
            FUZZ_CHECK(ProgressWindow() == nullptr, "progress window left open");
        } else {
            // The held request's acknowledgement could not go out: the program ends.
            FUZZ_CHECK(Fake().postedCommands == std::vector<int>{IDC_CANCEL_BUTTON},
                       "a failed reply was not told");
        }
        // Only the exchange's camera is answered, and only what it sent.
        for (const auto& sent : Fake().sent)
            FUZZ_CHECK(fromTarget && Answers(sent.bytes, message),
                       "a reply to another camera than the exchange's");
    } else if (running && !replyFailed) {
        // An acknowledgement: the camera is asked at its new address before the window closes.
        Elapse(kAnswerWaitMs + kAnswerLineShownMs);
        FUZZ_CHECK(FakeWindowOf(mainWindow).enabled, "main window left disabled");
        FUZZ_CHECK(ProgressWindow() == nullptr, "progress window left open");
    }

    // The record shows the datagram's own bytes: a datagram that carries the password puts it
    // in the log by itself.
    if (!ContainsBytes(datagram, kPassword))
        FUZZ_CHECK(!Contains(record, kPassword), "the password reached the log");
    if (!refusing) {
        // The datagram's record follows what the file held. Only its fixed lines are read by
        // position; host and boot file names may hold any text.
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < record.size() && lines.size() < 11;) {
            std::size_t end = record.find('\n', at);
            if (end == std::string::npos) end = record.size();
            std::string line = record.substr(at, end - at);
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
        const std::size_t yes = record.rfind("\t: A client of LX-Server.\r\n");
        const std::size_t no = record.rfind("\t: Not a client of LX-Server.\r\n");
        FUZZ_CHECK(yes != no, "no verdict line");
        const bool saysTagged = no == std::string::npos || (yes != std::string::npos && yes > no);
        FUZZ_CHECK(saysTagged == tagged, "verdict line disagrees with the device-tag test");
    }
    return 0;
}
