// The address check's Windows mechanisms one by one, for the Wine tests: what the system's
// calls give (IcmpSendEcho, SendARP), and what TORVA.EXE's own code makes of them. One command
// per run, printing one line:
//
//   raw                  1 when the raw ICMP socket opens, else 0
//   icmp ADDR            IcmpSendEcho once with 1000 ms: "count N status S error E"
//   sendarp ADDR         SendARP: "result R"
//   echo ADDR            one exchange through the echo service: reply, other, timeout, failed
//   link ADDR [IF]       the system's resolution of ADDR on card IF (else the card whose subnet
//                        holds it), polled for 3 s: "answered", "silent", "unasked" or
//                        "unknown", then the milliseconds it took
//   check ADDR [IF]      the whole check for a camera heard on card IF (0 or none: unknown):
//                        "in-use", "free" or "unchecked", then milliseconds
//   checks IF ADDR...    the whole checks of all ADDRs side by side (AddressCheckRun, each on
//                        a worker): their verdicts joined by commas ("running" for one not
//                        over in 15 s), then the milliseconds until the last ended
//   route ADDR           the route to ADDR: "IF onlink", "IF router", "none" or "unknown"
//   pinned IF            the address of card IF from a socket pinned to it, or "none"
//   holder PORT          who holds UDP port PORT, as the port's box would tell it: "held-by NAME
//                        PID [SERVICE]", "unseen", "unknown" (or "no-right")
//   hold PORT SECONDS    binds UDP port PORT, prints "holding PID" (its own process id) and
//                        keeps the port for SECONDS
//   add-address NAME     the command the test page's box gives for card NAME and the address
//                        192.168.77.254/24, as the box shows it
//   show-box ICON TEXT   a message box captioned "TORVA" with TEXT (in the ANSI code page, as
//                        TORVA.EXE hands its texts over) and ICON (warning, error or none), as
//                        TORVA.EXE shows the boxes that no run of the tests reaches; prints the
//                        button that closed it
// Exit code 0 when the command ran, 2 on misuse.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check/address_check.h"
#include "check/address_check_run.h"
#include "platform/net.h"
#include "platform/system.h"
#include "platform/win32/win32_front.h"
#include "protocol/bootp_message.h"
// After winsock2.h (win32_front.h), which it extends; icmpapi.h after it, whose types it uses.
#include <iphlpapi.h>
//
#include <icmpapi.h>

// The module handle that the Win32 side files refer to; this program loads no resources.
HINSTANCE g_instance = nullptr;

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Run(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string command = argv[1];
    if (command == "raw") {
        const SocketHandle raw = OpenRawIcmpSocket();
        Say(raw == kNoSocket ? "0" : "1");
        CloseSocket(raw);
        return 0;
    }
    if (argc < 3) return 2;
    if (command == "add-address") {
        const std::uint8_t address[4] = {192, 168, 77, 254};
        const std::uint8_t netmask[4] = {255, 255, 255, 0};
        char text[512] = {};
        AddAddressCommand(argv[2], address, netmask, text, sizeof text);
        Say(text);
        return 0;
    }
    if (command == "show-box" && argc >= 4) {
        const std::string icon = argv[2];
        const UINT style = icon == "warning" ? MB_ICONWARNING : icon == "error" ? MB_ICONERROR : 0;
        Say(std::to_string(MessageBoxA(nullptr, argv[3], "TORVA", MB_OK | style)));
        return 0;
    }
    if (command == "holder") {
        const PortHolder holder =
            WhyPortUnavailable(static_cast<std::uint16_t>(std::atoi(argv[2])), WSAEADDRINUSE);
        const char* kinds[] = {"no-right", "held-by", "unseen", "unknown"};
        std::string line = kinds[holder.kind];
        if (holder.kind == PortHolder::HeldBy) {
            line += std::string(" ") + holder.name + " " + std::to_string(holder.pid);
            if (holder.service[0] != '\0') line += std::string(" ") + holder.service;
        }
        Say(line);
        return 0;
    }
    if (command == "checks" && argc >= 4) {
        // All started at once, each on its worker, then asked every 20 ms (15 s at most).
        const DWORD start = GetTickCount();
        const int card = std::atoi(argv[2]);
        std::vector<std::unique_ptr<AddressCheckRun>> runs;
        for (int i = 3; i < argc; ++i)
            runs.push_back(std::make_unique<AddressCheckRun>(argv[i], card));
        bool all = false;
        while (!all && GetTickCount() - start < 15000) {
            all = true;
            for (const auto& run : runs) all = all && run->Done();
            if (!all) Sleep(20);
        }
        const char* names[] = {"in-use", "free", "unchecked"};
        std::string line;
        for (const auto& run : runs) {
            if (!line.empty()) line += ",";
            line += run->Done() ? names[static_cast<int>(run->Result())] : "running";
        }
        Say(line + " " + std::to_string(GetTickCount() - start));
        return 0;
    }
    if (command == "hold" && argc >= 4) {
        const SocketHandle socket = OpenUdpSocket();
        if (socket == kNoSocket ||
            BindToPort(socket, static_cast<std::uint16_t>(std::atoi(argv[2]))) != 0) {
            Say("not held");
            return 1;
        }
        Say("holding " + std::to_string(GetCurrentProcessId()));
        Sleep(static_cast<DWORD>(std::atoi(argv[3])) * 1000);
        CloseSocket(socket);
        return 0;
    }
    if (command == "pinned") {
        std::uint8_t address[4] = {};
        char text[kTextSize] = "none";
        if (PinnedInterfaceAddress(std::atoi(argv[2]), address) == 0) AddressText(address, text);
        Say(text);
        return 0;
    }
    const int card = argc >= 4 ? std::atoi(argv[3]) : 0;
    std::uint8_t address[4] = {};
    if (!ParseAddress(argv[2], address)) return 2;
    IPAddr ip = 0;
    std::memcpy(&ip, address, 4);

    if (command == "icmp") {
        const HANDLE service = IcmpCreateFile();
        if (service == INVALID_HANDLE_VALUE) {
            Say("no service, error " + std::to_string(GetLastError()));
            return 0;
        }
        char data[36];
        std::memset(data, 0x45, sizeof data);
        unsigned char replies[sizeof(ICMP_ECHO_REPLY) + sizeof data + 64];
        const DWORD count =
            IcmpSendEcho(service, ip, data, sizeof data, nullptr, replies, sizeof replies, 1000);
        const DWORD error = count == 0 ? GetLastError() : 0;
        const ULONG status =
            count > 0 ? reinterpret_cast<const ICMP_ECHO_REPLY*>(replies)->Status : 0;
        IcmpCloseHandle(service);
        Say("count " + std::to_string(count) + " status " + std::to_string(status) + " error " +
            std::to_string(error));
        return 0;
    }
    if (command == "route") {
        RouteToAddress route{};
        const int found = FindRoute(address, &route);
        Say(found == 1 ? "none"
            : found != 0
                ? "unknown"
                : std::to_string(route.interfaceIndex) + (route.onLink ? " onlink" : " router"));
        return 0;
    }
    if (command == "sendarp") {
        unsigned char hardware[8] = {};
        ULONG length = sizeof hardware;
        Say("result " + std::to_string(SendARP(ip, 0, hardware, &length)));
        return 0;
    }
    if (command == "echo") {
        const EchoService service = OpenEchoService(static_cast<std::uint16_t>(ProcessId()));
        if (service == kNoEchoService) {
            Say("no service");
            return 0;
        }
        std::uint8_t request[kEchoRequestSize] = {};
        FillEchoRequest(request, sizeof request);
        const EchoOutcome outcome = ExchangeEcho(service, request, sizeof request, address, 1000);
        CloseEchoService(service);
        const char* names[] = {"reply", "other", "timeout", "failed"};
        Say(names[static_cast<int>(outcome)]);
        return 0;
    }
    const DWORD start = GetTickCount();
    if (command == "link") {
        bool own = false;
        const int link = card != 0 ? card : LinkInterfaceOf(address, &own);
        const NeighbourQuery query =
            link != 0 ? StartNeighbourQuery(address, link) : kNoNeighbourQuery;
        std::string answer = "unknown";
        if (query != kNoNeighbourQuery) {
            for (;;) {
                const LinkHeard heard = PollNeighbourQuery(query);
                if (heard == LinkHeard::Answered || heard == LinkHeard::Unknown) {
                    answer = heard == LinkHeard::Answered ? "answered" : "unknown";
                    break;
                }
                if (GetTickCount() - start >= kLinkWaitMs) {
                    answer = heard == LinkHeard::Asking ? "silent" : "unasked";
                    break;
                }
                Sleep(kLinkPollMs);
            }
            EndNeighbourQuery(query);
        }
        Say(answer + " " + std::to_string(GetTickCount() - start));
        return 0;
    }
    if (command == "check") {
        const AddressUse use = CheckAddressUse(argv[2], card);
        const char* names[] = {"in-use", "free", "unchecked"};
        Say(std::string(names[static_cast<int>(use)]) + " " +
            std::to_string(GetTickCount() - start));
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (StartSocketLibrary() != 0) {
        Say("no WinSock");
        return 1;
    }
    const int result = Run(argc, argv);
    StopSocketLibrary();
    if (result == 2) Say("usage: see the top of torva_probe_check.cpp");
    return result;
}
