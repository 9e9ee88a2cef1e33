#include "app/batch.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/batch_run.h"
#include "app/batch_summary.h"
#include "app/main_window.h"
#include "app/other_server_advice.h"
#include "app/provisioning.h"
#include "app/ui_text.h"
#include "check/address_check.h"
#include "platform/system.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/batch_plan.h"
#include "setup/settings_file.h"
#include "setup/setup_form.h"

namespace {

// The form's order, kept from its OK until the run starts.
BatchOrder pendingOrder;
// The failed cameras of the last summary, when its "Set Up the Failed Again" was pressed.
std::vector<std::string> retryCameras;

// The summary's headings and result words, in the user's language.
SummaryWords WindowWords() {
    return {{LoadText(IDS_SUMMARY_MAC), LoadText(IDS_SUMMARY_OLD), LoadText(IDS_SUMMARY_NEW),
             LoadText(IDS_SUMMARY_RESULT), LoadText(IDS_SUMMARY_REASON),
             LoadText(IDS_SUMMARY_MESSAGE), LoadText(IDS_SUMMARY_ANSWERS)},
            LoadText(IDS_SUMMARY_SET_UP),
            LoadText(IDS_SUMMARY_FAILED),
            LoadText(IDS_SUMMARY_NOT_SET_UP)};
}

// The short reason and the whole message of a camera without a new address.
void ReasonOf(const BatchCamera& camera, std::string& reason, std::string& message) {
    char advice[256] = {};
    switch (camera.left) {
        case BatchLeft::refused:
            reason = LoadText(IDS_SUMMARY_REFUSED);
            message = LoadText(camera.outcome.verdict.refusalMessage);
            return;
        case BatchLeft::timedOut:
            reason = LoadText(IDS_SUMMARY_NO_ANSWER);
            message = LoadText(IDS_REPLY_TIMEOUT);
            return;
        case BatchLeft::silent:
            reason = LoadText(IDS_SUMMARY_NOT_HEARD);
            message = LoadText(IDS_BATCH_NOT_HEARD);
            return;
        case BatchLeft::otherServer:
            OtherServerAdvice(camera.outcome.otherServer, advice);
            reason = LoadText(IDS_SUMMARY_OTHER_SERVER);
            message = advice;
            return;
        case BatchLeft::noAddress:
            reason = LoadText(IDS_SUMMARY_NO_ADDRESS);
            message = LoadText(IDS_BATCH_NO_ADDRESS);
            return;
        case BatchLeft::outsideNetwork:
            reason = LoadText(IDS_SUMMARY_OUTSIDE_NETWORK);
            message = OutsideNetworkText(camera, IDS_PLAN_OUTSIDE_NETWORK);
            return;
        default:
            reason = LoadText(IDS_SUMMARY_STOPPED);
            message = LoadText(IDS_BATCH_STOPPED);
            return;
    }
}

// Whether a camera set up answers at its new address, in the user's language; "" for others.
std::string AnswerText(const BatchCamera& camera) {
    const int id = AnswerTextId(camera.answer);
    return id != 0 ? LoadText(id) : std::string();
}

SummaryRow RowOf(const BatchCamera& camera) {
    SummaryRow row{camera.mac, camera.oldAddress, {}, SummaryResult::NotSetUp, {}, {}, {}};
    if (camera.state == BatchCameraState::setUp) {
        row.result = SummaryResult::SetUp;
        row.newAddress = camera.newAddress;
        row.answers = AnswerText(camera);
        return row;
    }
    if (camera.state == BatchCameraState::failed) row.result = SummaryResult::Failed;
    ReasonOf(camera, row.reason, row.message);
    return row;
}

// The state cell of the live table.
std::string StateText(const BatchCamera& camera) {
    switch (camera.state) {
        case BatchCameraState::waiting:
        case BatchCameraState::hearing:
            return LoadText(IDS_LIVE_WAITING);
        case BatchCameraState::checking:
            return LoadText(IDS_LIVE_CHECKING);
        case BatchCameraState::awaiting:
            return LoadText(IDS_LIVE_AWAITING);
        case BatchCameraState::offered:
            return LoadText(IDS_LIVE_OFFERED);
        case BatchCameraState::confirming:
            return LoadText(IDS_LIVE_CONFIRMING);
        case BatchCameraState::setUp:
            return LoadText(IDS_LIVE_SET_UP);
        case BatchCameraState::failed:
        case BatchCameraState::notSetUp:
            break;
    }
    std::string reason;
    std::string message;
    ReasonOf(camera, reason, message);
    char text[512] = {};
    std::snprintf(
        text, sizeof text,
        LoadText(camera.state == BatchCameraState::failed ? IDS_LIVE_FAILED : IDS_LIVE_NOT_SET_UP)
            .c_str(),
        reason.c_str());
    return text;
}

// The summary's tables as the window shows them: the reason short in its cell and the whole
// message as the row's tip; the skipped addresses under a heading of their own.
void ShowSummary(WindowRef mainWindow, const BatchSummary& summary) {
    const SummaryWords words = WindowWords();
    UiTable rows;
    // The message is the row's tip, not a column.
    rows.headings.assign(std::begin(words.headings), std::end(words.headings));
    rows.headings.erase(rows.headings.begin() + kSummaryMessageColumn);
    for (const SummaryRow& row : summary.rows) {
        std::vector<std::string> cells = SummaryCells(row, words);
        cells.erase(cells.begin() + kSummaryMessageColumn);
        rows.cells.push_back(cells);
        rows.tips.push_back(row.message);
    }
    const SummaryCounts counts = CountSummary(summary);
    char line[512] = {};
    std::snprintf(line, sizeof line, LoadText(IDS_SUMMARY_SKIPPED).c_str(), counts.skipped);
    UiTable skipped;
    skipped.headings = {line};
    for (const std::string& address : summary.skipped) {
        skipped.cells.push_back({address});
        skipped.tips.emplace_back();
    }
    std::snprintf(line, sizeof line, LoadText(IDS_SUMMARY_COUNTS).c_str(), counts.setUp,
                  counts.failed, counts.notSetUp);
    ShowBatchSummary(mainWindow, rows, skipped, line, counts.failed > 0);
}

// The window's batch: the run on the window's road, its live table and its summary.
class WindowBatch final : public BatchHost, public RoadTicker {
  public:
    WindowBatch(WindowRef mainWindow, BatchOrder& order)
        : mainWindow_(mainWindow), started_(WindowRoad().Now()) {
        std::vector<BatchCamera> cameras;
        for (const ListedDevice& device : order.cameras) {
            BatchCamera camera;
            camera.mac = device.mac;
            camera.oldAddress = device.address;
            camera.interfaceIndex = device.interfaceIndex;
            camera.relay = device.relay;
            cameras.push_back(camera);
        }
        BatchRunSettings settings;
        settings.firstAddress = order.firstAddress;
        settings.userName = order.userName;
        settings.password = order.password;
        WipeText(order.password);
        ReadReplySettings(settings);
        ownCount_ = ListInterfaceAddresses(own_.data(), static_cast<int>(own_.size()));
        if (ownCount_ < 0) ownCount_ = 0;
        settings.isOwnAddress = [this](const std::uint8_t* address) {
            for (int i = 0; i < ownCount_; ++i)
                if (std::memcmp(own_[static_cast<std::size_t>(i)].address, address, 4) == 0)
                    return true;
            return false;
        };
        settings.noStopsRun = true;
        const int rows = static_cast<int>(cameras.size());
        listed_.assign(cameras.size(), 0);
        run_ = std::make_unique<BatchRun>(WindowRoad(), *this, std::move(cameras),
                                          std::move(settings), UncheckedAddressConsent{});
        progress_ = OpenBatchProgressWindow(
            mainWindow,
            {LoadText(IDS_MAC_HEADING), LoadText(IDS_SUMMARY_NEW), LoadText(IDS_LIVE_STATE_HEADING),
             LoadText(IDS_SUMMARY_ANSWERS)},
            rows);
        KeepProgressWindow(progress_);
        for (std::size_t i = 0; i < run_->Cameras().size(); ++i) ShowRow(i);
        ShowCounts();
    }
    ~WindowBatch() {
        WindowRoad().RemoveTicker(this);
        CloseWindow();
    }
    WindowBatch(const WindowBatch&) = delete;
    WindowBatch& operator=(const WindowBatch&) = delete;

    void Begin() {
        WindowRoad().AddTicker(this);
        run_->Begin();
    }
    void StopPressed() {
        run_->Stop();
        // Pressed once, Stop has done all it can: the cameras offered their address finish.
        if (progress_) EnableControl(progress_, IDC_BATCH_STOP, false);
        ShowStatus();
    }
    BatchRun& Run() { return *run_; }
    bool Over() const { return run_->Over(); }

    BatchSummary Summary() const {
        BatchSummary summary;
        for (const BatchCamera& camera : run_->Cameras()) summary.rows.push_back(RowOf(camera));
        for (const BatchAddress& skipped : run_->SkippedInUse())
            summary.skipped.push_back(skipped.text);
        return summary;
    }
    void CloseWindow() {
        if (progress_) DestroyUiWindow(progress_);
        progress_ = nullptr;
        KeepProgressWindow(nullptr);
    }

    // BatchHost
    bool AskUnchecked(const char* address) override {
        // The window's batch is of one network: behind a relay only echo was asked.
        const bool relayed = !run_->Cameras().empty() && !run_->Cameras().front().relay.empty();
        const int id = relayed ? IDS_ADDRESS_UNCHECKED_RELAYED : IDS_ADDRESS_UNCHECKED;
        return ShowAddressMessage(progress_ ? progress_ : mainWindow_, id, address,
                                  MessageKind::WarningQuestion) == MessageAnswer::Yes;
    }
    void Changed(std::size_t index) override {
        const BatchCamera& camera = run_->Cameras()[index];
        if (camera.state == BatchCameraState::setUp && !listed_[index]) {
            // The row shows the address that the accepted request asks for (option 50).
            listed_[index] = 1;
            UpsertDevice(mainWindow_, camera.mac.c_str(), camera.newAddress.c_str());
            RememberChangedDevice(camera.mac.c_str());
            UpdateBatchButton(mainWindow_);
        }
        ShowRow(index);
        ShowCounts();
        ShowStatus();
    }
    void Finished() override {
        // Shown once this event is over: the run is not to be ended inside its own call.
        PostCommand(mainWindow_, IDC_BATCH_STOP);
    }
    // RoadTicker: the elapsed time in the counts line, once a second.
    ExchangeClock NextTick() const override { return shownAt_ + 1000; }
    void Tick(ExchangeClock) override { ShowCounts(); }

  private:
    void ShowRow(std::size_t index) {
        if (!progress_) return;
        const BatchCamera& camera = run_->Cameras()[index];
        std::string address;
        if (camera.state == BatchCameraState::setUp)
            address = camera.newAddress;
        else if (camera.haveAddress)
            address = camera.address.text;
        SetLiveTableRow(progress_, static_cast<int>(index),
                        {camera.mac, address, StateText(camera), AnswerText(camera)});
    }
    void ShowCounts() {
        shownAt_ = WindowRoad().Now();
        if (!progress_) return;
        const BatchCounts counts = run_->Counts();
        const long seconds = static_cast<long>((shownAt_ - started_) / 1000);
        char line[256] = {};
        std::snprintf(line, sizeof line, LoadText(IDS_LIVE_COUNTS).c_str(),
                      counts.setUp + counts.failed + counts.notSetUp, counts.failed, counts.left,
                      static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
        WriteControlText(progress_, IDC_BATCH_CAMERA, line);
        SetProgressBar(progress_, counts.setUp + counts.failed + counts.notSetUp);
    }
    void ShowStatus() {
        if (!progress_) return;
        std::string status;
        if (run_->StopRequested()) {
            char line[256] = {};
            std::snprintf(line, sizeof line, LoadText(IDS_LIVE_STOPPING).c_str(),
                          run_->Finishing());
            status = line;
        }
        if (status != status_) WriteControlText(progress_, IDC_PROGRESS_LABEL, status.c_str());
        status_ = status;
    }

    WindowRef mainWindow_;
    WindowRef progress_ = nullptr;
    std::unique_ptr<BatchRun> run_;
    std::array<InterfaceAddress, kMaxInterfaceAddresses> own_{};
    int ownCount_ = 0;
    ExchangeClock started_;
    ExchangeClock shownAt_ = 0;
    std::string status_;
    std::vector<char> listed_;
};

std::unique_ptr<WindowBatch> batch;
// The summary of the last batch, for Copy, Save and the retry.
BatchSummary lastSummary;

}  // namespace

void TakeBatchOrder(BatchOrder& order) {
    WipeText(pendingOrder.password);
    pendingOrder = order;
    WipeText(order.password);
}

int StartBatch(WindowRef mainWindow) {
    if (batch) return 0;
    EnableUiWindow(mainWindow, false);
    const int result = RunBatchDialog(mainWindow);
    if (result != 1 || pendingOrder.cameras.empty()) {
        WipeText(pendingOrder.password);
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
        return result;
    }
    // The cameras' endings and their deadlines reach this window.
    ListenToRoad(mainWindow);
    batch = std::make_unique<WindowBatch>(mainWindow, pendingOrder);
    pendingOrder = BatchOrder{};
    batch->Begin();
    return 1;
}

bool BatchRunning() {
    return batch != nullptr;
}

void BatchHeard(const HeardDevice& device) {
    if (batch) batch->Run().Heard(device);
}

void BatchStopPressed(WindowRef) {
    if (batch && !batch->Over()) batch->StopPressed();
}

void StopBatchNow(WindowRef mainWindow) {
    if (!batch || !batch->Over()) return;
    lastSummary = batch->Summary();
    batch.reset();
    retryCameras.clear();
    ShowSummary(mainWindow, lastSummary);
    UpdateBatchButton(mainWindow);
    EnableUiWindow(mainWindow, true);
    RaiseUiWindow(mainWindow);
    // "Set Up the Failed Again": the form opens once this summary's event is over.
    if (!retryCameras.empty()) PostCommand(mainWindow, IDC_SETUP_SEVERAL);
}

void BatchSummaryCopy(WindowRef summaryWindow) {
    std::vector<std::size_t> rows;
    for (int row : SelectedTableRows(summaryWindow, IDC_BATCH_SUMMARY))
        if (row >= 0) rows.push_back(static_cast<std::size_t>(row));
    CopyTextToClipboard(SummaryTsv(lastSummary, WindowWords(), rows).c_str());
}

void BatchSummarySave(WindowRef summaryWindow) {
    // A name that says when: cameras-YYYYMMDD-HHMM.csv.
    const LocalTime now = CurrentLocalTime();
    char name[64] = {};
    std::snprintf(name, sizeof name, "cameras-%04d%02d%02d-%02d%02d.csv", now.year, now.month,
                  now.day, now.hour, now.minute);
    char path[1024] = {};
    if (!AskSavePath(summaryWindow, name, path, sizeof path)) return;
    // The mark stays as it is; the texts come in the interface's encoding.
    const std::string csv = SummaryCsv(lastSummary, WindowWords());
    const std::string mark = kUtf8ByteOrderMark;
    const std::string file = mark + TextAsUtf8(csv.substr(mark.size()));
    if (WriteWholeFile(path, file.data(), file.size())) return;
    char text[1200] = {};
    std::snprintf(text, sizeof text, LoadText(IDS_SUMMARY_SAVE_FAILED).c_str(), path);
    ShowMessage(summaryWindow, text, MessageKind::Error);
}

void BatchSummaryRetry(WindowRef summaryWindow) {
    retryCameras.clear();
    for (const SummaryRow& row : lastSummary.rows)
        if (row.result == SummaryResult::Failed) retryCameras.push_back(row.mac);
    if (!retryCameras.empty()) CloseBatchSummary(summaryWindow);
}

std::vector<std::string> TakeRetryCameras() {
    std::vector<std::string> cameras;
    cameras.swap(retryCameras);
    return cameras;
}

void BatchSummarySelectionChanged(WindowRef summaryWindow) {
    const std::vector<int> rows = SelectedTableRows(summaryWindow, IDC_BATCH_SUMMARY);
    std::string detail;
    if (rows.size() == 1 && rows[0] >= 0 &&
        static_cast<std::size_t>(rows[0]) < lastSummary.rows.size())
        detail = lastSummary.rows[static_cast<std::size_t>(rows[0])].message;
    WriteControlText(summaryWindow, IDC_BATCH_DETAIL, detail.c_str());
}

void ReleaseBatch() {
    retryCameras.clear();
    WipeText(pendingOrder.password);
    batch.reset();
    pendingOrder = BatchOrder{};
    lastSummary = BatchSummary{};
}
