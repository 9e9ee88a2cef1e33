// torva-sim-camera: a stand-in for LX-70 cameras on a test network. It does what the tool
// relies on from a camera and nothing more: broadcast tagged DHCPDISCOVERs, answer the offer
// that bears its hardware address with a DHCPREQUEST carrying its verdict on the credentials,
// and, after the DHCPACK, take the address and serve a small test page on it.
//
//   torva-sim-camera --mac 00-0A-1B-2D-3E-4F [--interface IF] [--user admin --password secret]
//                    [--interval-ms 2000] [--verdict auto|0|1|2|none] [--no-option54]
//                    [--server-id A.B.C.D] [--no-option50] [--wrong-tag] [--no-discover]
//                    [--no-take-address] [--take-first-offer] [--broadcast-flag]
//                    [--request-delay-ms 0] [--request-to A.B.C.D]
//                    [--ack-wait-ms 30000] [--http-port 80] [--duration-s 600] [--devices N]
//                    [--quiet]
//
// Of the offers that bear its hardware address it takes only one that carries a credential
// token it can read (option 43: base64 of "TAG:user:password"); offers of other DHCP servers
// are ignored. --take-first-offer takes the first offer heard, whoever sent it, as a plain DHCP
// client does. --broadcast-flag sets the broadcast bit of its requests, so that an ordinary
// DHCP server broadcasts its replies instead of sending them to an address the simulated
// camera does not hold. --request-delay-ms waits that long between the offer and the request;
// --ack-wait-ms is how long it waits for the ack before it discovers again. --request-to sends the
// request to that address instead of broadcasting it (as a client that knows its server does).
//
// Faults: --verdict forces the verdict byte (none: no option 128); --no-option54 leaves the
// server identifier out of the request and --server-id names another server in it;
// --no-option50 leaves the requested address out; --wrong-tag puts another device's tag into
// the request; --no-discover never asks (the camera only listens); --no-take-address acknowledges
// but never puts the address on its card nor serves the page (a camera that did not take it).
//
// One line per event goes to stdout, so that a test can wait for it:
//   discover MAC                      (not with --quiet)
//   heard offer MAC yiaddr A server S
//   ignored offer MAC yiaddr A server S   (no credential token in it)
//   sent request MAC verdict V
//   request not sent MAC                  (the send failed: the link is down)
//   no ack MAC                        (--ack-wait-ms after the request; discovering again)
//   got ack MAC address A mask M
//   address not taken MAC A            (--no-take-address)
//   serving page http://A:PORT/ MAC
//   done discovers=N requests=R acks=K
// Runs until --duration-s has passed (or SIGINT/SIGTERM).

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "protocol/bootp_message.h"
#include "protocol/device_tag.h"
#include "protocol/options.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kServerPort = 67;
constexpr std::uint16_t kClientPort = 68;
constexpr int kMaxDevices = 4096;

struct Options {
    std::array<std::uint8_t, 6> mac{};
    std::string interfaceName;
    std::string user = "admin";
    std::string password = "secret";
    int intervalMs = 2000;
    std::string verdict = "auto";
    bool option54 = true;
    std::optional<std::array<std::uint8_t, 4>> serverId;
    bool option50 = true;
    bool wrongTag = false;
    bool discover = true;
    bool takeFirstOffer = false;
    bool takeAddress = true;
    bool broadcastFlag = false;
    int requestDelayMs = 0;
    std::optional<std::array<std::uint8_t, 4>> requestTo;
    int ackWaitMs = 30000;
    int httpPort = 80;
    int durationS = 600;
    int devices = 1;
    bool quiet = false;
};

// Discovering until an offer is taken; Answering while the request waits for its moment;
// Requesting until the ack (or, after the ack wait without one, back to Discovering, as a DHCP
// client falls back to INIT); Addressed for good.
enum class Phase { Discovering, Answering, Requesting, Addressed };

struct Device {
    std::array<std::uint8_t, 6> mac{};
    std::string macText;
    std::array<std::uint8_t, 4> xid{};
    Phase phase = Phase::Discovering;
    Clock::time_point nextDiscover;
    Clock::time_point ackDeadline;
    Clock::time_point requestAt;
    BootpMessage pendingRequest{};
    std::string address;
    int httpSocket = -1;
};

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

void Usage() {
    std::fprintf(
        stderr,
        "usage: torva-sim-camera --mac 00-0A-1B-2D-3E-4F [--interface IF] [--user U "
        "--password P]\n  [--interval-ms MS] [--verdict auto|0|1|2|none] "
        "[--no-option54]\n  [--server-id A.B.C.D] [--no-option50] [--wrong-tag] "
        "[--no-discover]\n  [--no-take-address] [--take-first-offer] [--broadcast-flag] "
        "[--request-delay-ms MS] [--request-to A.B.C.D]\n  [--ack-wait-ms MS] [--http-port PORT] "
        "[--duration-s S] [--devices N] [--quiet]\n");
}

bool ParseMac(const char* text, std::array<std::uint8_t, 6>& mac) {
    unsigned v[6];
    char tail;
    if (std::sscanf(text, "%2x-%2x-%2x-%2x-%2x-%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &tail) != 6 &&
        std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(v[i]);
    return true;
}

std::string MacString(const std::array<std::uint8_t, 6>& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

bool ParseNumber(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options o;
    bool haveMac = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        auto value = [&]() -> const char* { return argv[++i]; };
        if (a == "--mac" && hasValue) {
            if (!ParseMac(value(), o.mac)) return std::nullopt;
            haveMac = true;
        } else if (a == "--interface" && hasValue) {
            o.interfaceName = value();
        } else if (a == "--user" && hasValue) {
            o.user = value();
        } else if (a == "--password" && hasValue) {
            o.password = value();
        } else if (a == "--interval-ms" && hasValue) {
            if (!ParseNumber(value(), 10, 3600000, o.intervalMs)) return std::nullopt;
        } else if (a == "--verdict" && hasValue) {
            o.verdict = value();
            if (o.verdict != "auto" && o.verdict != "0" && o.verdict != "1" && o.verdict != "2" &&
                o.verdict != "none")
                return std::nullopt;
        } else if (a == "--no-option54") {
            o.option54 = false;
        } else if (a == "--server-id" && hasValue) {
            std::array<std::uint8_t, 4> id{};
            if (inet_pton(AF_INET, value(), id.data()) != 1) return std::nullopt;
            o.serverId = id;
        } else if (a == "--no-option50") {
            o.option50 = false;
        } else if (a == "--wrong-tag") {
            o.wrongTag = true;
        } else if (a == "--no-discover") {
            o.discover = false;
        } else if (a == "--no-take-address") {
            o.takeAddress = false;
        } else if (a == "--take-first-offer") {
            o.takeFirstOffer = true;
        } else if (a == "--broadcast-flag") {
            o.broadcastFlag = true;
        } else if (a == "--request-delay-ms" && hasValue) {
            if (!ParseNumber(value(), 0, 600000, o.requestDelayMs)) return std::nullopt;
        } else if (a == "--request-to" && hasValue) {
            std::array<std::uint8_t, 4> to{};
            if (inet_pton(AF_INET, value(), to.data()) != 1) return std::nullopt;
            o.requestTo = to;
        } else if (a == "--ack-wait-ms" && hasValue) {
            if (!ParseNumber(value(), 10, 600000, o.ackWaitMs)) return std::nullopt;
        } else if (a == "--http-port" && hasValue) {
            if (!ParseNumber(value(), 1, 65535, o.httpPort)) return std::nullopt;
        } else if (a == "--duration-s" && hasValue) {
            if (!ParseNumber(value(), 1, 86400, o.durationS)) return std::nullopt;
        } else if (a == "--devices" && hasValue) {
            if (!ParseNumber(value(), 1, kMaxDevices, o.devices)) return std::nullopt;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveMac) return std::nullopt;
    return o;
}

// The first interface that is up and is not the loopback.
std::string DefaultInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string name;
    for (const ifaddrs* p = list; p != nullptr; p = p->ifa_next) {
        if ((p->ifa_flags & IFF_UP) == 0 || (p->ifa_flags & IFF_LOOPBACK) != 0) continue;
        name = p->ifa_name;
        break;
    }
    freeifaddrs(list);
    return name;
}

// --- Messages ---

// The data of the first option `code`, walking as a DHCP client does: pad is skipped here
// (a real client would), end stops, nothing is read past the area.
std::optional<std::vector<std::uint8_t>> OptionData(const BootpMessage& m, std::uint8_t code) {
    if (!std::equal(kMagicCookie.begin(), kMagicCookie.end(), m.options.begin()))
        return std::nullopt;
    std::size_t at = 4;
    while (at < m.options.size()) {
        const std::uint8_t c = m.options[at];
        if (c == DHCP_END_OPT) break;
        if (c == DHCP_PAD_OPT) {
            ++at;
            continue;
        }
        if (at + 1 >= m.options.size()) break;
        const std::size_t length = m.options[at + 1];
        if (at + 2 + length > m.options.size()) break;
        if (c == code)
            return std::vector<std::uint8_t>(m.options.begin() + at + 2,
                                             m.options.begin() + at + 2 + length);
        at += 2 + length;
    }
    return std::nullopt;
}

// An option whose data are a text, as the device writes the tag into option 43.
void PutText(OptionWriter& writer, std::uint8_t code, const std::string& text) {
    writer.Put(code, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Six capital letters like the real tag, and not it, as option 43 carries it.
std::string EncodedOtherDeviceTag() {
    constexpr char kOtherDeviceTag[] = "CAMERA";
    static_assert(sizeof kOtherDeviceTag == sizeof kDeviceTag);
    char encoded[16] = {};
    Base64Encode(encoded, kOtherDeviceTag);
    return encoded;
}

// The header of a request from device `d` in transaction `xid`; options are the caller's.
BootpMessage RequestHeader(const Device& d, const std::array<std::uint8_t, 4>& xid,
                           bool broadcastFlag) {
    BootpMessage m{};
    m.op = kBootRequest;
    m.htype = 1;
    m.hlen = 6;
    m.xid = xid;
    if (broadcastFlag) m.flags = {0x80, 0x00};
    std::copy(d.mac.begin(), d.mac.end(), m.chaddr.begin());
    return m;
}

BootpMessage NewRequestMessage(const Device& d, std::uint8_t type, bool broadcastFlag) {
    BootpMessage m = RequestHeader(d, d.xid, broadcastFlag);
    OptionWriter w(m.options);
    w.Put(DHCP_MSG_TYPE, &type, 1);
    const std::string tag = EncodedDeviceTag();
    PutText(w, DHCP_VENDER_SPEC, tag);
    w.End();
    return m;
}

std::string Dotted(const std::uint8_t* a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

// --- The camera's side of the exchange ---

struct Camera {
    Options options;
    std::vector<Device> devices;
    int udp = -1;
    int discovers = 0;
    int requests = 0;
    int acks = 0;
    std::mt19937 random{std::random_device{}()};

    void Say(const std::string& line) const {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    // To the limited broadcast, or to `unicast` where it is given.
    bool Send(const BootpMessage& m,
              const std::optional<std::array<std::uint8_t, 4>>& unicast = std::nullopt) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kServerPort);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        if (unicast) std::memcpy(&to.sin_addr.s_addr, unicast->data(), 4);
        return sendto(udp, &m, sizeof m, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(sizeof m);
    }

    Clock::duration Jittered() {
        // +-10 % around the interval, so that many devices do not fall into step.
        std::uniform_int_distribution<int> spread(-options.intervalMs / 10,
                                                  options.intervalMs / 10);
        return std::chrono::milliseconds(options.intervalMs + spread(random));
    }

    void SendDiscover(Device& d, Clock::time_point now) {
        if (Send(NewRequestMessage(d, DHCP_DISCOVER, options.broadcastFlag))) {
            ++discovers;
            if (!options.quiet) Say("discover " + d.macText);
        } else {
            std::fprintf(stderr, "discover %s not sent: %s\n", d.macText.c_str(),
                         std::strerror(errno));
        }
        d.nextDiscover = now + Jittered();
    }

    // The plain text of the offer's option 43; none without the option or where it is no
    // base64.
    static std::optional<std::string> DecodedToken(const BootpMessage& offer) {
        const auto token = OptionData(offer, DHCP_VENDER_SPEC);
        if (!token) return std::nullopt;
        const std::string text(token->begin(), token->end());
        std::vector<unsigned char> decoded(text.size() + 1, 0);
        int count = 0;
        if (Base64Decode(count, decoded.data(), text.c_str()) != 0) return std::nullopt;
        return std::string(decoded.begin(), decoded.begin() + count);
    }

    // The camera's own judgement of the token "TAG:user:password".
    std::optional<std::uint8_t> Verdict(const BootpMessage& offer) const {
        if (options.verdict == "none") return std::nullopt;
        if (options.verdict != "auto") return static_cast<std::uint8_t>(options.verdict[0] - '0');
        const auto plain = DecodedToken(offer);
        const std::string expected =
            std::string(kDeviceTag) + ":" + options.user + ":" + options.password;
        return plain && *plain == expected ? 1 : 0;
    }

    // True when the offer carries a credential token: option 43 that decodes to the device tag
    // and a colon. Its user name and password are judged later, in the verdict.
    static bool CarriesToken(const BootpMessage& offer) {
        const auto plain = DecodedToken(offer);
        return plain && plain->rfind(std::string(kDeviceTag) + ":", 0) == 0;
    }

    void HandleOffer(Device& d, const BootpMessage& offer) {
        const auto server = OptionData(offer, DHCP_SERV_IDENTIFIER);
        const std::string heard =
            d.macText + " yiaddr " + Dotted(offer.yiaddr.data()) + " server " +
            (server && server->size() == 4 ? Dotted(server->data()) : std::string("none"));
        if (!options.takeFirstOffer && !CarriesToken(offer)) {
            Say("ignored offer " + heard);
            return;
        }
        Say("heard offer " + heard);

        BootpMessage request = RequestHeader(d, offer.xid, options.broadcastFlag);
        OptionWriter w(request.options);
        const std::uint8_t type = DHCP_REQUEST;
        w.Put(DHCP_MSG_TYPE, &type, 1);
        if (options.serverId)
            w.Put(DHCP_SERV_IDENTIFIER, options.serverId->data(), 4);
        else if (options.option54 && server && server->size() == 4)
            w.Put(DHCP_SERV_IDENTIFIER, server->data(), 4);
        const std::string tag = options.wrongTag ? EncodedOtherDeviceTag() : EncodedDeviceTag();
        PutText(w, DHCP_VENDER_SPEC, tag);
        const auto verdict = Verdict(offer);
        if (verdict) w.Put(DHCP_AUTH_CHK, &*verdict, 1);
        if (options.option50) w.Put(DHCP_REQUIERED_IP_ADDR, offer.yiaddr.data(), 4);
        w.End();
        d.pendingRequest = request;
        d.requestAt = Clock::now() + std::chrono::milliseconds(options.requestDelayMs);
        d.phase = Phase::Answering;
        if (options.requestDelayMs == 0) SendRequest(d);
    }

    void SendRequest(Device& d) {
        if (!Send(d.pendingRequest, options.requestTo)) {
            std::fprintf(stderr, "request %s not sent: %s\n", d.macText.c_str(),
                         std::strerror(errno));
            Say("request not sent " + d.macText);
            d.phase = Phase::Discovering;
            return;
        }
        ++requests;
        d.phase = Phase::Requesting;
        d.ackDeadline = Clock::now() + std::chrono::milliseconds(options.ackWaitMs);
        const auto verdict = OptionData(d.pendingRequest, DHCP_AUTH_CHK);
        Say("sent request " + d.macText + " verdict " +
            (verdict && !verdict->empty() ? std::to_string((*verdict)[0]) : std::string("none")));
    }

    void HandleAck(Device& d, const BootpMessage& ack) {
        ++acks;
        int prefix = 24;
        const auto mask = OptionData(ack, DHCP_SUBNET_MASK);
        if (mask && mask->size() == 4) {
            std::uint32_t bits = 0;
            for (std::uint8_t b : *mask) bits = (bits << 8) | b;
            prefix = __builtin_popcount(bits);
        }
        d.address = Dotted(ack.yiaddr.data());
        Say("got ack " + d.macText + " address " + d.address + " mask /" + std::to_string(prefix));
        d.phase = Phase::Addressed;
        if (!options.takeAddress) {
            Say("address not taken " + d.macText + " " + d.address);
            return;
        }
        AddAddress(d.address + "/" + std::to_string(prefix));
        ServePage(d);
    }

    // `ip addr add` with an argument vector, no shell: nothing in a datagram reaches a command
    // line other than the four address bytes, already formatted as digits.
    void AddAddress(const std::string& addressWithPrefix) const {
        if (options.interfaceName.empty()) return;
        const pid_t child = fork();
        if (child == 0) {
            const char* argv[] = {"ip",   "addr",
                                  "add",  addressWithPrefix.c_str(),
                                  "dev",  options.interfaceName.c_str(),
                                  nullptr};
            execvp("ip", const_cast<char* const*>(argv));
            _exit(127);
        }
        if (child < 0) return;
        // A SIGTERM (the tests stop the camera so) must not cut the wait short: the address is
        // on the card once the camera goes on, or the camera says it is not.
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "ip addr add %s dev %s failed\n", addressWithPrefix.c_str(),
                         options.interfaceName.c_str());
    }

    void ServePage(Device& d) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return;
        const int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(options.httpPort));
        inet_pton(AF_INET, d.address.c_str(), &at.sin_addr);
        if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || listen(s, 8) != 0) {
            std::fprintf(stderr, "test page on %s:%d: %s\n", d.address.c_str(), options.httpPort,
                         std::strerror(errno));
            close(s);
            return;
        }
        d.httpSocket = s;
        Say("serving page http://" + d.address + ":" + std::to_string(options.httpPort) + "/ " +
            d.macText);
    }

    void AnswerHttp(const Device& d) const {
        const int client = accept4(d.httpSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        // A short wait for the request line; the page is the same whatever was asked.
        timeval limit{1, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        char request[1024];
        (void)recv(client, request, sizeof request, 0);
        const std::string body =
            "<html><head><title>LX-70 test page</title></head><body>"
            "<h1>LX-70 test page</h1><p>MAC " +
            d.macText + "</p><p>Address " + d.address + "</p></body></html>\n";
        const std::string response =
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)send(client, response.data(), response.size(), MSG_NOSIGNAL);
        close(client);
    }

    Device* DeviceFor(const BootpMessage& m) {
        if (m.hlen != 6) return nullptr;
        for (Device& d : devices)
            if (std::equal(d.mac.begin(), d.mac.end(), m.chaddr.begin())) return &d;
        return nullptr;
    }

    void ReceiveOne() {
        BootpMessage m{};
        const ssize_t n = recv(udp, &m, sizeof m, MSG_DONTWAIT);
        if (n < 236) return;  // not even a BOOTP header
        if (m.op != kBootReply) return;
        Device* d = DeviceFor(m);
        if (d == nullptr) return;
        const auto type = OptionData(m, DHCP_MSG_TYPE);
        if (!type || type->size() != 1) return;
        if ((*type)[0] == DHCP_OFFER && d->phase == Phase::Discovering) HandleOffer(*d, m);
        if ((*type)[0] == DHCP_ACK && d->phase == Phase::Requesting) HandleAck(*d, m);
    }

    int Run() {
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (udp < 0) return Fail("socket");
        const int on = 1;
        setsockopt(udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Bound to the link, the limited broadcast needs no route and leaves on it, and only
        // replies from that link are heard.
        if (!options.interfaceName.empty() &&
            setsockopt(udp, SOL_SOCKET, SO_BINDTODEVICE, options.interfaceName.c_str(),
                       static_cast<socklen_t>(options.interfaceName.size())) != 0)
            return Fail("SO_BINDTODEVICE " + options.interfaceName);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(kClientPort);
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(udp, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
            return Fail("bind port 68");

        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + std::chrono::seconds(options.durationS);
        // The first discovers are spread over one interval.
        std::uniform_int_distribution<int> first(0, options.devices > 1 ? options.intervalMs : 0);
        for (Device& d : devices) d.nextDiscover = start + std::chrono::milliseconds(first(random));

        while (g_stop == 0) {
            Clock::time_point now = Clock::now();
            if (now >= end) break;
            for (Device& d : devices) {
                if (d.phase == Phase::Answering && d.requestAt <= now) SendRequest(d);
                if (d.phase == Phase::Requesting && d.ackDeadline <= now) {
                    Say("no ack " + d.macText);
                    d.phase = Phase::Discovering;
                }
                if (options.discover && d.phase == Phase::Discovering && d.nextDiscover <= now)
                    SendDiscover(d, now);
            }

            Clock::time_point wake = end;
            for (const Device& d : devices) {
                if (options.discover && d.phase == Phase::Discovering)
                    wake = std::min(wake, d.nextDiscover);
                if (d.phase == Phase::Answering) wake = std::min(wake, d.requestAt);
                if (d.phase == Phase::Requesting) wake = std::min(wake, d.ackDeadline);
            }
            std::vector<pollfd> watched{{udp, POLLIN, 0}};
            std::vector<const Device*> owners{nullptr};
            for (const Device& d : devices) {
                if (d.httpSocket < 0) continue;
                watched.push_back({d.httpSocket, POLLIN, 0});
                owners.push_back(&d);
            }
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
            const int ready = poll(watched.data(), watched.size(),
                                   static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
            if (ready <= 0) continue;
            if ((watched[0].revents & POLLIN) != 0) ReceiveOne();
            for (std::size_t i = 1; i < watched.size(); ++i)
                if ((watched[i].revents & POLLIN) != 0) AnswerHttp(*owners[i]);
        }
        Say("done discovers=" + std::to_string(discovers) +
            " requests=" + std::to_string(requests) + " acks=" + std::to_string(acks));
        for (const Device& d : devices)
            if (d.httpSocket >= 0) close(d.httpSocket);
        close(udp);
        return 0;
    }

    int Fail(const std::string& what) const {
        std::fprintf(stderr, "torva-sim-camera: %s: %s\n", what.c_str(), std::strerror(errno));
        return 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseArguments(argc, argv);
    if (!parsed) {
        Usage();
        return 2;
    }
    Camera camera;
    camera.options = *parsed;
    if (camera.options.interfaceName.empty()) camera.options.interfaceName = DefaultInterface();

    // Consecutive hardware addresses from --mac on, counting in the low three bytes.
    std::uint32_t low = (std::uint32_t{camera.options.mac[3]} << 16) |
                        (std::uint32_t{camera.options.mac[4]} << 8) | camera.options.mac[5];
    for (int i = 0; i < camera.options.devices; ++i, ++low) {
        Device d;
        d.mac = camera.options.mac;
        d.mac[3] = static_cast<std::uint8_t>(low >> 16);
        d.mac[4] = static_cast<std::uint8_t>(low >> 8);
        d.mac[5] = static_cast<std::uint8_t>(low);
        d.macText = MacString(d.mac);
        for (auto& b : d.xid) b = static_cast<std::uint8_t>(camera.random());
        camera.devices.push_back(d);
    }

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return camera.Run();
}
