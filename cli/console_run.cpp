#include "cli/console_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "app/batch_run.h"
#include "app/exchange_road.h"
#include "app/other_server_advice.h"
#include "app/port_cause.h"
#include "app/program_paths.h"
#include "app/ui_text.h"
#include "check/address_check.h"
#include "cli/cli_text.h"
#include "cli/console_system.h"
#include "cli/result_lines.h"
#include "log/packet_log.h"
#include "platform/system.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/batch_plan.h"
#include "setup/settings_file.h"

namespace {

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

// The road of a run: its server socket opened, with every failure told.
int OpenRoad(ExchangeRoad& road, Console& console, const char* programPath) {
    const ExchangeRoad::Opened opened =
        road.Open([](SocketHandle socket) { return StopBlocking(socket); });
    switch (opened.failure) {
        case ExchangeRoad::OpenFailure::none:
            return kExitDone;
        case ExchangeRoad::OpenFailure::socket:
            console.Error("Error on calling socket().");
            return kExitSomeFailed;
        case ExchangeRoad::OpenFailure::watch:
            // The drain reads until nothing waits: that must never wait itself.
            console.Error("Error on making the DHCP port's socket non-blocking.");
            return kExitSomeFailed;
        case ExchangeRoad::OpenFailure::broadcast:
            console.Error("Error on setsockopt().");
            return kExitSomeFailed;
        case ExchangeRoad::OpenFailure::bind:
            break;
    }
    char cause[1024] = {};
    PortCauseText(opened.holder, opened.bindError, programPath, cause, sizeof cause);
    // "Already in use" only where a program holds it, as the window says it.
    if (PortIsHeld(opened.holder)) console.Error("%s", LoadText(IDS_PORT_IN_USE).c_str());
    console.Error("%s", cause);
    return kExitNoPort;
}

void TellLogFailure(Console& console) {
    const char* path = TakeFirstLogFailure();
    if (path == nullptr) return;
    char reason[128] = {};
    LogFaultText(FirstLogFault(), reason, sizeof reason);
    char text[1024 + sizeof reason + kPathSize] = {};
    std::snprintf(text, sizeof text, LoadText(IDS_LOG_UNWRITABLE_WHY).c_str(), reason, path);
    console.Error("%s", OneLine(text).c_str());
}

// The loop of a run: the road's socket and deadlines served, without ever sleeping past either,
// until `over` holds, `until` (a moment of the road's clock, kNeverWake for none) has come, or
// the socket failed. Each Ctrl+C is told to `interrupted` at once. False when the socket failed.
bool ServeRoad(ExchangeRoad& road, Console& console, ExchangeClock until,
               const std::function<bool()>& over, const std::function<void()>& interrupted) {
    int interruptsTold = 0;
    while (!over()) {
        // A reply that could not go out has closed the socket.
        if (road.Socket() == kNoSocket) return false;
        if (InterruptsSeen() > interruptsTold) {
            interruptsTold = InterruptsSeen();
            interrupted();
            continue;
        }
        const ExchangeClock now = road.Now();
        if (until != kNeverWake && now >= until) break;
        ExchangeClock wait = std::min<ExchangeClock>(kWaitSliceMs, road.WaitBeforeWake());
        if (until != kNeverWake) wait = std::min(wait, until - now);
        const int ready =
            WaitReadable(road.Socket(), static_cast<unsigned>(std::max<ExchangeClock>(wait, 0)));
        if (ready < 0) {
            console.Error("Error on waiting for the DHCP port.");
            return false;
        }
        for (int n = 0; ready > 0 && n < kMostDrained; ++n) {
            const ExchangeRoad::Receive received = road.ReceiveOne();
            if (received == ExchangeRoad::Receive::nothing) break;
            if (received == ExchangeRoad::Receive::failed) {
                console.Error("Error on recvfrom()");
                return false;
            }
        }
        road.Serve();
    }
    return true;
}

// The results of a provisioning, as each camera's is known: standard output at once, the report
// in the plan's order (each line as soon as every camera before it has its own).
class Results {
  public:
    Results(bool json, bool requireAnswer, std::FILE* report, std::size_t cameras)
        : json_(json), requireAnswer_(requireAnswer), report_(report), results_(cameras) {
        if (report_) Write(CsvHeader());
    }
    ~Results() {
        if (report_) std::fclose(report_);
    }
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;
    void Add(std::size_t index, const CameraResult& result) {
        if (index >= results_.size() || results_[index]) return;
        std::fputs((json_ ? JsonLine(result) : TabLine(result)).c_str(), stdout);
        std::fflush(stdout);
        results_[index] = result;
        while (reported_ < results_.size() && results_[reported_]) {
            if (report_) Write(CsvLine(*results_[reported_]));
            ++reported_;
        }
    }
    bool Has(std::size_t index) const { return index < results_.size() && results_[index]; }
    int ExitCode() const {
        std::vector<CameraResult> all;
        for (const auto& result : results_)
            if (result) all.push_back(*result);
        return ProvisionExitCode(all, requireAnswer_);
    }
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
    bool requireAnswer_;
    std::FILE* report_;
    std::string why_;  // the first failed write's reason
    std::vector<std::optional<CameraResult>> results_;
    std::size_t reported_ = 0;
};

const char* RefusalWord(int message) {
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

// One run of `provision`: the plan's cameras side by side on the road, each heard, given its
// address and has it checked, offered it, its verdict read and acknowledged.
class ConsoleBatch final : public BatchHost {
  public:
    ConsoleBatch(const CliOptions& options, const std::vector<PlanEntry>& plan, Console& console,
                 ExchangeRoad& road, Results& results, const std::string& userName,
                 const std::string& password)
        : console_(console),
          road_(road),
          results_(results),
          told_(plan.size(), BatchCameraState::waiting) {
        std::vector<BatchCamera> cameras;
        for (const PlanEntry& entry : plan) {
            BatchCamera camera;
            camera.mac = entry.mac;
            if (options.firstAddress.empty()) camera.plannedAddress = entry.address;
            camera.heard = false;
            cameras.push_back(camera);
        }
        for (std::size_t i = 0; i < plan.size(); ++i) {
            char tag[128] = {};
            if (plan.size() == 1)
                std::snprintf(tag, sizeof tag, "%s", plan[i].mac);
            else
                std::snprintf(tag, sizeof tag, "[%d/%d] %s", static_cast<int>(i + 1),
                              static_cast<int>(plan.size()), plan[i].mac);
            tags_.emplace_back(tag);
        }
        BatchRunSettings settings;
        settings.firstAddress = options.firstAddress;
        settings.userName = userName;
        settings.password = password;
        ReadReplySettings(settings);
        settings.limit =
            options.parallel == 0 ? kSideBySideCameras : static_cast<int>(options.parallel);
        settings.isOwnAddress = [](const std::uint8_t* address) {
            return IsAddressOfThisPc(address);
        };
        // The answer for an address nothing could check was given beforehand (--unchecked, no
        // unless said); a no leaves that camera alone.
        settings.noStopsRun = false;
        run_ = std::make_unique<BatchRun>(road, *this, std::move(cameras), std::move(settings),
                                          UncheckedAddressConsent(options.uncheckedYes));
        road_.events.heard = [this](const HeardDevice& device) { run_->Heard(device); };
    }
    ~ConsoleBatch() { road_.events.heard = nullptr; }
    ConsoleBatch(const ConsoleBatch&) = delete;
    ConsoleBatch& operator=(const ConsoleBatch&) = delete;

    void Run() {
        run_->Begin();
        ServeRoad(
            road_, console_, kNeverWake, [this] { return run_->Over(); },
            [this] { Interrupted(); });
        // The socket failed (a reply that could not go out, a failed receive): the cameras still
        // in hand are left.
        const std::vector<BatchCamera>& cameras = run_->Cameras();
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            if (results_.Has(i)) continue;
            const bool inExchange = cameras[i].state == BatchCameraState::awaiting ||
                                    cameras[i].state == BatchCameraState::offered ||
                                    cameras[i].state == BatchCameraState::confirming;
            CameraResult result = Base(cameras[i]);
            if (inExchange && !replyFailure_.empty()) {
                result.reason = "send-failed";
                result.detail = replyFailure_;
            } else {
                result.reason = "stopped";
                result.detail = OneLine(StoppedDetail(cameras.size()));
            }
            Leave(i, result);
        }
    }
    void ReplyFailed(const char* text) {
        replyFailure_ = OneLine(text);
        console_.Error("%s", replyFailure_.c_str());
    }

    // BatchHost
    bool AskUnchecked(const char*) override { return false; }
    void SkippedInUse(const char* address) override {
        console_.Tell(CliText(IDS_CLI_SKIPPED_IN_USE, address));
    }
    void Finished() override {}
    void Changed(std::size_t index) override {
        const BatchCamera& camera = run_->Cameras()[index];
        // A camera set up has its line once its answer at the new address is known.
        if (camera.state == BatchCameraState::setUp && told_[index] == camera.state)
            return Answered(index);
        if (told_[index] == camera.state) return;
        told_[index] = camera.state;
        const char* tag = tags_[index].c_str();
        switch (camera.state) {
            case BatchCameraState::waiting:
                return;
            case BatchCameraState::hearing:
                return console_.Tell(CliText(IDS_CLI_WAITING_TO_HEAR, tag));
            case BatchCameraState::checking:
                if (camera.plannedAddress.empty())
                    return console_.Tell(CliText(IDS_CLI_FINDING_ADDRESS, tag));
                return console_.Tell(
                    CliText(IDS_CLI_CHECKING_ADDRESS, tag, camera.plannedAddress.c_str()));
            case BatchCameraState::awaiting:
                return console_.Tell(
                    CliText(IDS_CLI_WAITING_FOR_REQUEST, tag, camera.address.text));
            case BatchCameraState::offered:
                return Told(index, CliText(IDS_CLI_OFFERED, camera.address.text));
            case BatchCameraState::confirming:
                return;
            case BatchCameraState::setUp: {
                Told(index, CliText(IDS_CLI_ACCEPTED, camera.newAddress.c_str()));
                Told(index, CliText(IDS_CLI_ACKNOWLEDGED, camera.newAddress.c_str()));
                console_.Tell(CliText(IDS_CLI_SET_UP, tag, camera.newAddress.c_str()));
                // Its line waits for its answer at the new address (a moment later, through
                // Changed again), unless that is known at once.
                return Answered(index);
            }
            case BatchCameraState::failed:
            case BatchCameraState::notSetUp:
                break;
        }
        Leave(index, Left(camera));
    }

  private:
    // A camera set up whose answer at its new address is known: its line.
    void Answered(std::size_t index) {
        const BatchCamera& camera = run_->Cameras()[index];
        if (!AnswerSettled(camera.answer.answer) || results_.Has(index)) return;
        Told(index, CliText(IDS_ANSWER_LINE, camera.newAddress.c_str(),
                            LoadText(AnswerTextId(camera.answer)).c_str()));
        CameraResult result = Base(camera);
        result.newAddress = camera.newAddress;
        result.answers = AnswerWord(camera.answer);
        results_.Add(index, result);
    }

    // A line of a camera's exchange: under the camera's own line when one camera runs, else
    // with its tag, since the lines of several cameras interleave.
    void Told(std::size_t index, const std::string& line) {
        if (tags_.size() == 1)
            console_.Tell(line);
        else
            console_.Step("%s:%s", tags_[index].c_str(), line.c_str());
    }

    static CameraResult Base(const BatchCamera& camera) {
        CameraResult result;
        result.mac = camera.mac;
        result.oldAddress = camera.oldAddress;
        return result;
    }

    CameraResult Left(const BatchCamera& camera) const {
        CameraResult result = Base(camera);
        char advice[256] = {};
        switch (camera.left) {
            case BatchLeft::refused: {
                result.reason = RefusalWord(camera.outcome.verdict.refusalMessage);
                result.detail = OneLine(LoadText(camera.outcome.verdict.refusalMessage));
                break;
            }
            case BatchLeft::timedOut:
            case BatchLeft::otherServer: {
                std::string text = LoadText(IDS_REPLY_TIMEOUT);
                if (!IsNoAddress(camera.outcome.otherServer)) {
                    OtherServerAdvice(camera.outcome.otherServer, advice);
                    // Made one line, without a space after a Japanese sentence's end.
                    text = camera.left == BatchLeft::otherServer ? advice : text + "\n" + advice;
                }
                result.reason = camera.left == BatchLeft::otherServer ? "other-server" : "timeout";
                result.detail = OneLine(text);
                break;
            }
            case BatchLeft::silent:
                result.reason = "timeout";
                result.detail = OneLine(LoadText(IDS_BATCH_NOT_HEARD));
                break;
            case BatchLeft::notHeard:
                result.reason = "not-heard";
                result.detail = OneLine(LoadText(IDS_CLI_NOT_HEARD));
                break;
            case BatchLeft::inUse: {
                char text[256] = {};
                std::snprintf(text, sizeof text, LoadText(IDS_ADDRESS_IN_USE).c_str(),
                              camera.address.text);
                result.reason = "in-use";
                result.detail = OneLine(text);
                break;
            }
            case BatchLeft::unchecked: {
                // The question's first sentence, with the answer --unchecked=no gave it.
                std::string question = LoadText(IDS_ADDRESS_UNCHECKED);
                question = question.substr(0, question.find('\n'));
                char said[600] = {};
                std::snprintf(said, sizeof said, question.c_str(), camera.address.text);
                result.reason = "unchecked";
                result.detail = OneLine(std::string(said) + " (--unchecked=no)");
                break;
            }
            case BatchLeft::noAddress:
                result.reason = "no-address";
                result.detail = OneLine(LoadText(IDS_BATCH_NO_ADDRESS));
                break;
            case BatchLeft::outsideNetwork:
                result.reason = "outside-network";
                result.detail = OneLine(OutsideNetworkText(camera, IDS_PLAN_OUTSIDE_NETWORK));
                break;
            case BatchLeft::stopped:
            case BatchLeft::none:
                result.reason = "stopped";
                result.detail = OneLine(StoppedDetail(run_->Cameras().size()));
                break;
        }
        return result;
    }

    void Leave(std::size_t index, const CameraResult& result) {
        console_.Step("%s: %s", tags_[index].c_str(), result.detail.c_str());
        results_.Add(index, result);
    }

    // The first Ctrl+C: the cameras not yet offered their address are left; the ones offered
    // finish, and the line says which they are.
    void Interrupted() {
        run_->Stop();
        if (run_->Over()) return;
        std::string macs;
        for (const BatchCamera& camera : run_->Cameras()) {
            if (camera.state != BatchCameraState::offered &&
                camera.state != BatchCameraState::confirming &&
                camera.state != BatchCameraState::awaiting)
                continue;
            if (!macs.empty()) macs += ", ";
            macs += camera.mac;
        }
        console_.Error("%s", CliText(IDS_CLI_STOPPING, run_->Finishing(), macs.c_str()).c_str());
    }

    Console& console_;
    ExchangeRoad& road_;
    Results& results_;
    std::vector<BatchCameraState> told_;
    std::vector<std::string> tags_;
    std::string replyFailure_;
    std::unique_ptr<BatchRun> run_;
};

}  // namespace

int RunList(const RunSetting& setting) {
    const CliOptions& options = *setting.options;
    Console console(options.quiet);
    std::string logPath;
    if (!UseRunFiles(setting, console, logPath)) return kExitUsage;
    ExchangeRoad road;
    const int opened = OpenRoad(road, console, setting.programPath);
    if (opened != kExitDone) return opened;
    CatchInterrupts();
    const bool json = options.json;
    std::set<std::string> printed;
    road.events.afterDatagram = [&console] { TellLogFailure(console); };
    road.events.heard = [json, &printed](const HeardDevice& heard) {
        if (!printed.insert(heard.mac).second) return;
        std::fputs((json ? JsonLine(HeardLine{heard.mac, heard.address})
                         : TabLine(HeardLine{heard.mac, heard.address}))
                       .c_str(),
                   stdout);
        std::fflush(stdout);
    };
    console.Tell(CliText(IDS_CLI_LISTENING, options.seconds));
    bool stop = false;
    if (!ServeRoad(
            road, console, road.Now() + static_cast<ExchangeClock>(options.seconds) * 1000,
            [&stop] { return stop; }, [&stop] { stop = true; }))
        return kExitSomeFailed;
    // In the words of this system's firewall, as the windows' hint: torva-cli.exe speaks of
    // Windows Firewall.
    if (!road.HeardAnything()) console.Error("%s", LoadText(NothingHeardHintId()).c_str());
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
    Results results(options.json, options.requireAnswer, report, cameras.size());
    ExchangeRoad road;
    const int opened = OpenRoad(road, console, setting.programPath);
    if (opened != kExitDone) {
        WipeText(password);
        return opened;
    }
    CatchInterrupts();
    if (setting.planSeparator == ';') console.Tell(CliText(IDS_CLI_PLAN_SEMICOLONS));
    road.events.afterDatagram = [&console] { TellLogFailure(console); };
    {
        ConsoleBatch batch(options, cameras, console, road, results, userName, password);
        WipeText(password);
        road.events.replyFailed = [&batch](const char* text) { batch.ReplyFailed(text); };
        batch.Run();
        road.events.replyFailed = nullptr;
    }
    std::string why;
    const bool reportLost = !results.CloseReport(why);
    return AfterTheFiles(results.ExitCode(), console, logPath, reportLost, options.reportPath, why);
}
