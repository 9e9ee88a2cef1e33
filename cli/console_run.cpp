#include "cli/console_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "app/other_server_advice.h"
#include "app/port_cause.h"
#include "app/program_paths.h"
#include "app/reply_broadcast.h"
#include "app/server_port.h"
#include "app/ui_text.h"
#include "cli/cli_text.h"
#include "cli/console_system.h"
#include "cli/result_lines.h"
#include "log/packet_log.h"
#include "platform/system.h"
#include "protocol/exchange.h"
#include "protocol/provisioning_state.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/address_probe.h"
#include "setup/batch_plan.h"
#include "setup/settings_file.h"

namespace {

// The windows' reply timer (REPLY_TIMER_MS) bounds the wait for a camera to be heard, and for
// its exchange.
constexpr std::uint32_t kReplyTimerMs = REPLY_TIMER_MS;
// How often a wait looks at Ctrl+C.
constexpr unsigned kWaitSliceMs = 100;
// The most datagrams drained at once, beyond what the socket's queue can hold.
constexpr int kMostDrained = 100000;

// Standard error: the steps (unless --quiet) and the errors. With a time stamp where it is no
// terminal, so that a log of the run tells when each step came.
class Console {
  public:
    explicit Console(bool quiet) : quiet_(quiet), stamped_(!IsTerminal(Stream::Error)) {}

    void Step(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (quiet_) return;
        va_list arguments;
        va_start(arguments, format);
        Write("", format, arguments);
        va_end(arguments);
    }
    // A step of the table's words, made whole by CliText.
    void Tell(const std::string& line) { Step("%s", line.c_str()); }
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list arguments;
        va_start(arguments, format);
        Write("torva: ", format, arguments);
        va_end(arguments);
    }

  private:
    void Write(const char* prefix, const char* format, va_list arguments) {
        char text[2048] = {};
        std::vsnprintf(text, sizeof text, format, arguments);
        if (stamped_) {
            char clock[32] = {};
            WallClockText(clock);
            std::fprintf(stderr, "%s %s%s\n", clock, prefix, text);
        } else {
            std::fprintf(stderr, "%s%s\n", prefix, text);
        }
        std::fflush(stderr);
    }

    bool quiet_;
    bool stamped_;
};

struct HeardCamera {
    std::string address;
    int interfaceIndex = 0;
};

// How the camera in hand ended: set up with its new address, or left for a reason.
struct Ending {
    std::string newAddress;
    std::string reason;  // a word for scripts, as in CameraResult
    std::string detail;  // the message, on one line
    bool Over() const { return !newAddress.empty() || !reason.empty(); }
};

Ending LeftFor(const char* reason, const std::string& detail) {
    return {"", reason, OneLine(detail)};
}

// The server socket and everything heard on it.
class Server {
  public:
    explicit Server(Console& console) : console_(console) {}
    ~Server() {
        if (socket_ != kNoSocket) CloseSocket(socket_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // kExitDone, or the exit code after the error has been told.
    int Open(const char* programPath) {
        socket_ = OpenUdpSocket();
        if (socket_ == kNoSocket) {
            console_.Error("Error on calling socket().");
            return kExitSomeFailed;
        }
        if (EnableBroadcast(socket_) != 0) {
            console_.Error("Error on setsockopt().");
            return kExitSomeFailed;
        }
        // The drain reads until nothing waits: that must never wait itself.
        if (StopBlocking(socket_) != 0) {
            console_.Error("Error on making the DHCP port's socket non-blocking.");
            return kExitSomeFailed;
        }
        if (BindToPort(socket_, ServerPort()) != 0) {
            const int bindError = LastSocketError();
            const PortHolder holder = WhyPortUnavailable(ServerPort(), bindError);
            char cause[1024] = {};
            PortCauseText(holder, bindError, programPath, cause, sizeof cause);
            // "Already in use" only where a program holds it, as the window says it.
            if (PortIsHeld(holder)) console_.Error("%s", LoadText(IDS_PORT_IN_USE).c_str());
            console_.Error("%s", cause);
            return kExitNoPort;
        }
        return kExitDone;
    }

    // Hands every datagram to the engine until `done` holds, `deadline` (a TickCount) passes or
    // a Ctrl+C comes while `interruptible` holds. False when the socket failed.
    template <typename Done, typename Interruptible>
    bool Serve(std::uint32_t deadline, Done done, Interruptible interruptible) {
        while (!done() && !failed_) {
            if (InterruptsSeen() > 0 && interruptible()) return true;
            const std::int32_t left = static_cast<std::int32_t>(deadline - TickCount());
            if (left <= 0) return true;
            const int ready = WaitReadable(
                socket_, std::min<unsigned>(static_cast<unsigned>(left), kWaitSliceMs));
            if (ready < 0) {
                console_.Error("Error on waiting for the DHCP port.");
                failed_ = true;
                break;
            }
            if (ready > 0) Drain(done);
        }
        return !failed_;
    }

    // Everything that waits now, as the windows' reply timer takes it before its verdict.
    void DrainAll() {
        Drain([] { return false; });
    }

    bool Failed() const { return failed_; }
    bool HeardAnything() const { return heardAnything_; }
    const HeardCamera* Heard(const std::string& mac) const {
        const auto found = heard_.find(mac);
        return found == heard_.end() ? nullptr : &found->second;
    }

    // Told of each compatible camera when it is first heard.
    std::function<void(const HeardLine& heard)> onFirstHeard;
    // The camera in hand: how it ended, once it has.
    Ending ending;
    // What the offer's pause may do meanwhile (the next address of a batch checked).
    std::function<void()> duringPause;

  private:
    template <typename Done>
    void Drain(Done done) {
        for (int n = 0; n < kMostDrained && !failed_; ++n) {
            DatagramSource sender{};
            const int length = ReceiveDatagram(socket_, buffer_.data(), buffer_.size(), &sender);
            if (length == kNothingWaiting) return;
            if (length < 0) {
                console_.Error("Error on recvfrom()");
                failed_ = true;
                return;
            }
            heardAnything_ = true;
            BootpMessage message{};
            std::memcpy(&message, buffer_.data(),
                        std::min(static_cast<std::size_t>(length), sizeof message));
            Handle(message, sender);
            TellLogFailure();
            if (done()) return;
        }
    }

    void Handle(const BootpMessage& message, const DatagramSource& sender) {
        const DatagramDecision decision = DecideDatagram(message, g_state, IsAddressOfThisPc);
        LogReceivedPacket(message, sender, decision.compatible);
        switch (decision.action) {
            case DatagramAction::Record:
                return;
            case DatagramAction::Offer:
                Offer(message, sender);
                return;
            case DatagramAction::CheckVerdict:
                Answer(message, sender);
                return;
            case DatagramAction::List:
                break;
        }
        char address[kTextSize];
        AddressText(sender.address, address);
        HeardCamera& camera = heard_[decision.mac];
        const bool first = camera.address.empty();
        camera.address = address;
        camera.interfaceIndex = sender.arrivalInterface;
        if (std::strcmp(decision.mac, g_state.selectedMac) == 0 && sender.arrivalInterface != 0)
            MoveSelectedDevice(g_state, sender.arrivalInterface);
        if (first && onFirstHeard) onFirstHeard({decision.mac, address});
        // A camera whose request named another server never asks this PC again.
        if (IsProvisioningPending(g_state) && !IsNoAddress(g_state.otherServer)) {
            std::uint8_t otherServer[4] = {};
            ExpireProvisioning(g_state, otherServer);
            char advice[256] = {};
            OtherServerAdvice(otherServer, advice);
            End("other-server", advice);
        }
    }

    void Offer(const BootpMessage& discover, const DatagramSource& arrival) {
        if (!Reply(discover, DHCP_OFFER, arrival, "Calling &sendto() failed for reply.(Err=%d)"))
            return;
        console_.Tell(CliText(IDS_CLI_OFFERED, g_state.newIp));
        SleepMs(kPauseAfterOfferMs);
        PauseDoing(kPauseWhileVerifyingMs, duringPause);
    }

    void Answer(const BootpMessage& request, const DatagramSource& arrival) {
        const Verdict verdict = ReadVerdict(request);
        if (!verdict.accepted) {
            const std::string text = OneLine(LoadText(verdict.refusalMessage));
            console_.Tell(CliText(IDS_CLI_REFUSED, text.c_str()));
            ClearProvisioningState(g_state);
            End(RefusalWord(verdict.refusalMessage), text);
            return;
        }
        console_.Tell(CliText(IDS_CLI_ACCEPTED, verdict.requestedAddress));
        if (!Reply(request, DHCP_ACK, arrival, "Calling sendto() failed for reply.(Err=%d)"))
            return;
        ClearProvisioningState(g_state);
        console_.Tell(CliText(IDS_CLI_ACKNOWLEDGED, verdict.requestedAddress));
        ending.newAddress = verdict.requestedAddress;
    }

    bool Reply(const BootpMessage& request, std::uint8_t type, const DatagramSource& arrival,
               const char* sendFailure) {
        const bool sent = BroadcastReply(request, type, arrival, sendFailure,
                                         [this](SocketHandle replySocket, const char* text) {
                                             if (replySocket != kNoSocket) CloseSocket(replySocket);
                                             const std::string line = OneLine(text);
                                             console_.Error("%s", line.c_str());
                                             StopAwaiting(g_state);
                                             ClearProvisioningState(g_state);
                                             End("send-failed", line);
                                             // As in the window: a reply that cannot go out ends
                                             // the program's service.
                                             failed_ = true;
                                         });
        return sent;
    }

    static const char* RefusalWord(int message) {
        switch (message) {
            case IDS_WRONG_CREDENTIALS:
                return "wrong-credentials";
            case IDS_DEVICE_ID_ERROR:
                return "device-id-error";
            case IDS_AUTH_RESULT_ERROR:
                return "auth-result-error";
            case IDS_INVALID_REPLY:
                return "invalid-reply";
            default:
                return "invalid-message";
        }
    }

    void End(const char* reason, const std::string& detail) { ending = LeftFor(reason, detail); }

    void TellLogFailure() {
        const char* path = TakeFirstLogFailure();
        if (path == nullptr) return;
        char reason[128] = {};
        LogFaultText(FirstLogFault(), reason, sizeof reason);
        char text[1024 + sizeof reason + kPathSize] = {};
        std::snprintf(text, sizeof text, LoadText(IDS_LOG_UNWRITABLE_WHY).c_str(), reason, path);
        console_.Error("%s", OneLine(text).c_str());
    }

    Console& console_;
    SocketHandle socket_ = kNoSocket;
    bool failed_ = false;
    bool heardAnything_ = false;
    std::map<std::string, HeardCamera> heard_;
    std::array<std::uint8_t, kReceiveBufferSize> buffer_{};
};

// The files of the run: the packet log, and the settings file for the replies. False, after the
// error has been told, when the log's path names something that is no file (a fifo would hold
// the first record up, a device would take the records nowhere).
bool UseRunFiles(const RunSetting& setting, Console& console, std::string& logPath) {
    const CliOptions& options = *setting.options;
    // The state folder is made only for a log that goes there.
    ProgramFiles files{};
    if (setting.programPath[0] != '\0')
        LocateProgramFiles(setting.programPath, options.logPath.empty(), files);
    logPath = options.logPath.empty() ? files.logPath : options.logPath;
    std::string why;
    if (!logPath.empty() && !MayBeRegularFile(logPath.c_str(), why)) {
        console.Error("%s", CliText(IDS_CLI_LOG_UNWRITABLE, logPath.c_str(), why.c_str()).c_str());
        return false;
    }
    UsePacketLogFile(logPath.c_str());
    UseSettingsFile(
        options.settingsPath.empty() ? files.settingsPath : options.settingsPath.c_str(),
        files.section);
    return true;
}

// The exit code of a run whose files may have lost some of what was written to them: told, and
// kExitFileLost where the run itself would end with kExitDone.
int AfterTheFiles(int code, Console& console, const std::string& logPath, bool reportLost,
                  const std::string& reportPath, const std::string& reportWhy) {
    bool lost = false;
    if (reportLost) {
        console.Error(
            "%s",
            CliText(IDS_CLI_REPORT_INCOMPLETE, reportPath.c_str(), reportWhy.c_str()).c_str());
        lost = true;
    }
    if (const int records = LostLogRecords(); records > 0) {
        console.Error("%s", CliText(records == 1 ? IDS_CLI_LOG_LOST_ONE : IDS_CLI_LOG_LOST,
                                    logPath.c_str(), records)
                                .c_str());
        lost = true;
    }
    return lost && code == kExitDone ? kExitFileLost : code;
}

// The results of a provisioning, as each camera's is known: standard output and the report.
class Results {
  public:
    Results(bool json, std::FILE* report) : json_(json), report_(report) {
        if (report_) Write(CsvHeader());
    }
    ~Results() {
        if (report_) std::fclose(report_);
    }
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;
    void Add(const CameraResult& result) {
        std::fputs((json_ ? JsonLine(result) : TabLine(result)).c_str(), stdout);
        std::fflush(stdout);
        if (report_) Write(CsvLine(result));
        all_.push_back(result);
    }
    int ExitCode() const { return ProvisionExitCode(all_); }
    // Closes the report. False when anything of it was not written, the reason in `why`.
    bool CloseReport(std::string& why) {
        if (report_ && std::fclose(report_) != 0 && why_.empty()) why_ = std::strerror(errno);
        report_ = nullptr;
        why = why_;
        return why_.empty();
    }

  private:
    // Each line reaches the file at once, so that a run cut short leaves the lines it had.
    void Write(const std::string& line) {
        if ((std::fputs(line.c_str(), report_) == EOF || std::fflush(report_) != 0) && why_.empty())
            why_ = std::strerror(errno);
    }

    bool json_;
    std::FILE* report_;
    std::string why_;  // the first failed write's reason
    std::vector<CameraResult> all_;
};

// The batch's walk through the addresses from --first, and the camera whose address the
// offer's pause checks ahead.
struct FirstAddressWalk {
    AddressWalk walk;
    int nextInterface = 0;
    bool haveNext = false;
};

// One run of `provision`: the cameras one after another, each heard, given its address,
// checked and offered it, its verdict read and acknowledged.
class Provisioning {
  public:
    Provisioning(const CliOptions& options, const std::vector<PlanEntry>& cameras, Console& console,
                 Server& server, Results& results)
        : options_(options),
          cameras_(cameras),
          console_(console),
          server_(server),
          results_(results),
          walking_(!options.firstAddress.empty()),
          unchecked_(options.uncheckedYes) {
        ReadSubnetMask(subnetMask_);
        ReadRouter(router_);
        if (walking_) {
            OpenAddressWalk(
                {options.firstAddress.c_str(), subnetMask_,
                 [](const std::uint8_t* address) { return IsAddressOfThisPc(address); }},
                walk_.walk);
            // The next camera's address is checked during this one's pause, on its own card.
            server_.duringPause = [this] {
                if (walk_.haveNext && InterruptsSeen() == 0)
                    PrepareNextAddress(walk_.walk, TellingCheck(walk_.nextInterface));
            };
        }
    }

    void Run(const std::string& userName, const std::string& password) {
        for (std::size_t i = 0; i < cameras_.size(); ++i) SetUp(i, userName, password);
        ClearProvisioningState(g_state);
    }

  private:
    void SetUp(std::size_t index, const std::string& userName, const std::string& password) {
        const PlanEntry& entry = cameras_[index];
        if (cameras_.size() == 1)
            std::snprintf(tag_, sizeof tag_, "%s", entry.mac);
        else
            std::snprintf(tag_, sizeof tag_, "[%d/%d] %s", static_cast<int>(index + 1),
                          static_cast<int>(cameras_.size()), entry.mac);
        result_ = CameraResult{};
        result_.mac = entry.mac;
        if (server_.Failed() || InterruptsSeen() > 0)
            return Leave("stopped", StoppedDetail(cameras_.size()));
        if (!addressesLeft_) return Leave("no-address", IDS_BATCH_NO_ADDRESS);

        // Heard first: the check asks the link the camera is on.
        if (server_.Heard(entry.mac) == nullptr) {
            console_.Tell(CliText(IDS_CLI_WAITING_TO_HEAR, tag_));
            server_.Serve(
                TickCount() + kReplyTimerMs, [&] { return server_.Heard(entry.mac) != nullptr; },
                [] { return true; });
        }
        const HeardCamera* heard = server_.Heard(entry.mac);
        if (heard == nullptr) {
            if (server_.Failed() || InterruptsSeen() > 0)
                return Leave("stopped", StoppedDetail(cameras_.size()));
            return Leave("not-heard", IDS_CLI_NOT_HEARD);
        }
        result_.oldAddress = heard->address;
        SelectDevice(g_state, entry.mac, heard->address.c_str(), heard->interfaceIndex);

        BatchAddress address{};
        if (!ChooseAddress(entry, address)) return;
        // The order, and the exchange: the camera's discover offered, its verdict, the ack.
        TakeOrder(g_state, {entry.mac, address.text, userName.c_str(), password.c_str(),
                            subnetMask_, router_});
        AwaitDiscover(g_state);
        // The next camera's address is checked during this one's pause, on its own card.
        walk_.haveNext = walking_ && index + 1 < cameras_.size();
        if (walk_.haveNext) {
            const HeardCamera* next = server_.Heard(cameras_[index + 1].mac);
            walk_.nextInterface = next ? next->interfaceIndex : 0;
        }
        console_.Tell(CliText(IDS_CLI_WAITING_FOR_REQUEST, tag_, address.text));
        const Ending ending = Exchange();
        ClearProvisioningState(g_state);
        if (!ending.reason.empty()) {
            if (walking_) HandBackAddress(walk_.walk, address);
            return Leave(ending.reason.c_str(), ending.detail);
        }
        result_.newAddress = ending.newAddress;
        console_.Tell(CliText(IDS_CLI_SET_UP, tag_, result_.newAddress.c_str()));
        results_.Add(result_);
    }

    // The plan's address, checked now, or the walk's, checked as it was found. False when the
    // camera is left (the outcome is told).
    bool ChooseAddress(const PlanEntry& entry, BatchAddress& address) {
        if (walking_) {
            console_.Tell(CliText(IDS_CLI_FINDING_ADDRESS, tag_));
            if (!TakeNextAddress(walk_.walk, TellingCheck(g_state.selectedInterface), address)) {
                addressesLeft_ = false;
                Leave("no-address", IDS_BATCH_NO_ADDRESS);
                return false;
            }
        } else {
            std::snprintf(address.text, sizeof address.text, "%s", entry.address);
            console_.Tell(CliText(IDS_CLI_CHECKING_ADDRESS, tag_, address.text));
            address.use = CheckAddressUse(address.text, g_state.selectedInterface);
        }
        if (address.use == AddressUse::InUse) {
            char text[256] = {};
            std::snprintf(text, sizeof text, LoadText(IDS_ADDRESS_IN_USE).c_str(), address.text);
            Leave("in-use", text);
            return false;
        }
        // The run's answer for an address nothing could check was given beforehand
        // (--unchecked, no unless said); a no leaves the camera.
        if (!unchecked_.Allows(address.use, {})) {
            if (walking_) HandBackAddress(walk_.walk, address);
            // The question's first sentence, with the answer --unchecked=no gave it.
            std::string question = LoadText(IDS_ADDRESS_UNCHECKED);
            question = question.substr(0, question.find('\n'));
            char said[600] = {};
            std::snprintf(said, sizeof said, question.c_str(), address.text);
            Leave("unchecked", std::string(said) + " (--unchecked=no)");
            return false;
        }
        return true;
    }

    // Serves the exchange of the camera in hand to its end: acknowledged, refused, turned to
    // another server, stopped before its offer, or timed out as the windows' reply timer does.
    Ending Exchange() {
        server_.ending = Ending{};
        server_.Serve(
            TickCount() + kReplyTimerMs,
            [this] { return server_.ending.Over() || !IsProvisioningPending(g_state); },
            // Ctrl+C stops as the batch's Stop does (StopsAtOnce): a camera offered nothing yet
            // is left, one that has been offered its address finishes the exchange.
            [] { return StopsAtOnce(g_state); });
        if (server_.ending.Over() || !IsProvisioningPending(g_state)) return server_.ending;
        if (!server_.Failed()) {
            if (InterruptsSeen() > 0 && StopsAtOnce(g_state)) {
                AbandonProvisioning(g_state);
                return LeftFor("stopped", StoppedDetail(cameras_.size()));
            }
            server_.DrainAll();
            if (server_.ending.Over() || !IsProvisioningPending(g_state)) return server_.ending;
        }
        std::uint8_t otherServer[4] = {};
        ExpireProvisioning(g_state, otherServer);
        std::string text = LoadText(IDS_REPLY_TIMEOUT);
        if (!IsNoAddress(otherServer)) {
            char advice[256] = {};
            OtherServerAdvice(otherServer, advice);
            // Made one line by LeftFor, without a space after a Japanese sentence's end.
            text += std::string("\n") + advice;
        }
        return LeftFor("timeout", text);
    }

    // The walk's check of an address on the camera's card, which tells an address that it finds
    // in use at once: the walk skips it.
    AddressCheck TellingCheck(int cameraInterface) {
        return [this, check = CheckOnCameraCard(cameraInterface)](const char* address) {
            const AddressUse use = check(address);
            if (use == AddressUse::InUse) console_.Tell(CliText(IDS_CLI_SKIPPED_IN_USE, address));
            return use;
        };
    }

    void Leave(const char* reason, int message) { Leave(reason, LoadText(message)); }
    void Leave(const char* reason, const std::string& detail) {
        result_.reason = reason;
        result_.detail = OneLine(detail);
        console_.Step("%s: %s", tag_, result_.detail.c_str());
        results_.Add(result_);
    }

    const CliOptions& options_;
    const std::vector<PlanEntry>& cameras_;
    Console& console_;
    Server& server_;
    Results& results_;
    const bool walking_;
    UncheckedAddressConsent unchecked_;
    FirstAddressWalk walk_;
    bool addressesLeft_ = true;
    char subnetMask_[kTextSize] = {};
    char router_[kTextSize] = {};
    char tag_[128] = {};  // "[2/12] 02-F1-AA-00-00-01", the steps' prefix
    CameraResult result_;
};

}  // namespace

int RunList(const RunSetting& setting) {
    const CliOptions& options = *setting.options;
    Console console(options.quiet);
    std::string logPath;
    if (!UseRunFiles(setting, console, logPath)) return kExitUsage;
    Server server(console);
    const int opened = server.Open(setting.programPath);
    if (opened != kExitDone) return opened;
    CatchInterrupts();
    const bool json = options.json;
    server.onFirstHeard = [json](const HeardLine& heard) {
        std::fputs((json ? JsonLine(heard) : TabLine(heard)).c_str(), stdout);
        std::fflush(stdout);
    };
    console.Tell(CliText(IDS_CLI_LISTENING, options.seconds));
    const std::uint32_t deadline = TickCount() + options.seconds * 1000u;
    if (!server.Serve(
            deadline, [] { return false; }, [] { return true; }))
        return kExitSomeFailed;
    // In the words of this system's firewall, as the windows' hint: torva-cli.exe speaks of
    // Windows Firewall.
    if (!server.HeardAnything()) console.Error("%s", LoadText(NothingHeardHintId()).c_str());
    return AfterTheFiles(kExitDone, console, logPath, false, "", "");
}

int RunProvision(const RunSetting& setting, const std::vector<PlanEntry>& cameras,
                 const std::string& userName, std::string& password) {
    const CliOptions& options = *setting.options;
    Console console(options.quiet);
    std::string logPath;
    if (!UseRunFiles(setting, console, logPath)) {
        WipeText(password);
        return kExitUsage;
    }

    // Before anything is sent: a report that cannot be had ends the run here.
    std::FILE* report = nullptr;
    if (!options.reportPath.empty()) {
        std::string why;
        report = CreateRegularFile(options.reportPath.c_str(), why);
        if (report == nullptr) {
            console.Error(
                "%s", CliText(IDS_CLI_REPORT_UNWRITABLE, options.reportPath.c_str(), why.c_str())
                          .c_str());
            WipeText(password);
            return kExitUsage;
        }
    }
    Results results(options.json, report);
    Server server(console);
    const int opened = server.Open(setting.programPath);
    if (opened != kExitDone) {
        WipeText(password);
        return opened;
    }
    CatchInterrupts();
    if (setting.planSeparator == ';') console.Tell(CliText(IDS_CLI_PLAN_SEMICOLONS));
    Provisioning(options, cameras, console, server, results).Run(userName, password);
    WipeText(password);
    std::string why;
    const bool reportLost = !results.CloseReport(why);
    return AfterTheFiles(results.ExitCode(), console, logPath, reportLost, options.reportPath, why);
}
