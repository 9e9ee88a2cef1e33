#include "app/batch.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/batch_summary.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "app/reply_broadcast.h"
#include "app/ui_text.h"
#include "platform/system.h"
#include "protocol/provisioning_state.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/address_probe.h"
#include "setup/batch_plan.h"
#include "setup/settings_file.h"
#include "setup/setup_form.h"

namespace {

enum class CameraState { Waiting, InHand, SetUp, Failed, NotSetUp };

struct BatchCamera {
    ListedDevice device;
    CameraState state = CameraState::Waiting;
    std::string newAddress;
    std::string reason;   // why there is none, short
    std::string message;  // and the whole message
};

struct Batch {
    bool running = false;
    std::vector<BatchCamera> cameras;
    std::size_t current = 0;
    bool stopRequested = false;
    // Question IDS_ADDRESS_UNCHECKED, asked once for the whole batch.
    UncheckedAddressConsent unchecked;
    AddressWalk walk;
    BatchAddress inHand{};
    CameraOutcome outcome = CameraOutcome::TimedOut;
    std::string userName;
    std::string password;
    char subnetMask[kTextSize] = {};
    char router[kTextSize] = {};
    std::array<InterfaceAddress, kMaxInterfaceAddresses> ownAddresses{};
    int ownCount = 0;
    WindowRef mainWindow = nullptr;
    WindowRef progress = nullptr;
    BatchSummary summary;
};

Batch batch;
// The form's order, kept from its OK until the run starts.
BatchOrder pendingOrder;
// The failed cameras of the last summary, when its "Set Up the Failed Again" was pressed.
std::vector<std::string> retryCameras;

bool IsOwnAddress(const std::uint8_t* address) {
    for (int i = 0; i < batch.ownCount; ++i)
        if (std::memcmp(batch.ownAddresses[i].address, address, 4) == 0) return true;
    return false;
}

void ShowLabel(int id) {
    if (batch.progress) WriteControlText(batch.progress, IDC_PROGRESS_LABEL, LoadText(id).c_str());
}

// The camera in hand, with the address it is to take once one is found (IDS_BATCH_CAMERA), or
// alone while its address is still being looked for (IDS_BATCH_CAMERA_CHECKING).
void ShowCameraLine(bool addressFound) {
    char line[256] = {};
    const BatchCamera& camera = batch.cameras[batch.current];
    const int number = static_cast<int>(batch.current + 1);
    const int count = static_cast<int>(batch.cameras.size());
    if (addressFound)
        std::snprintf(line, sizeof line, LoadText(IDS_BATCH_CAMERA).c_str(), number, count,
                      camera.device.mac.c_str(), batch.inHand.text);
    else
        std::snprintf(line, sizeof line, LoadText(IDS_BATCH_CAMERA_CHECKING).c_str(), number, count,
                      camera.device.mac.c_str());
    WriteControlText(batch.progress, IDC_BATCH_CAMERA, line);
}

// Every camera not reached gets `reason` (short) and `message`.
void LeaveTheRest(int reason, int message) {
    for (std::size_t i = batch.current; i < batch.cameras.size(); ++i) {
        if (batch.cameras[i].state != CameraState::Waiting) continue;
        batch.cameras[i].state = CameraState::NotSetUp;
        batch.cameras[i].reason = LoadText(reason);
        batch.cameras[i].message = LoadText(message);
    }
}

// The summary's headings and result words, in the user's language.
SummaryWords WindowWords() {
    return {
        {LoadText(IDS_SUMMARY_MAC), LoadText(IDS_SUMMARY_OLD), LoadText(IDS_SUMMARY_NEW),
         LoadText(IDS_SUMMARY_RESULT), LoadText(IDS_SUMMARY_REASON), LoadText(IDS_SUMMARY_MESSAGE)},
        LoadText(IDS_SUMMARY_SET_UP),
        LoadText(IDS_SUMMARY_FAILED),
        LoadText(IDS_SUMMARY_NOT_SET_UP)};
}

BatchSummary Summary() {
    BatchSummary summary;
    for (const BatchCamera& camera : batch.cameras) {
        SummaryRow row{camera.device.mac,       camera.device.address, camera.newAddress,
                       SummaryResult::NotSetUp, camera.reason,         camera.message};
        if (camera.state == CameraState::SetUp) row.result = SummaryResult::SetUp;
        if (camera.state == CameraState::Failed) row.result = SummaryResult::Failed;
        summary.rows.push_back(row);
    }
    for (const BatchAddress& skipped : batch.walk.inUse) summary.skipped.push_back(skipped.text);
    return summary;
}

// The summary's tables as the window shows them: the reason short in its cell and the whole
// message as the row's tip; the skipped addresses under a heading of their own.
void ShowSummary(WindowRef mainWindow, const BatchSummary& summary) {
    const SummaryWords words = WindowWords();
    UiTable rows;
    rows.headings.assign(std::begin(words.headings), std::end(words.headings) - 1);
    for (const SummaryRow& row : summary.rows) {
        std::vector<std::string> cells = SummaryCells(row, words);
        cells.pop_back();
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

void CloseBatchWindow() {
    if (batch.progress) DestroyUiWindow(batch.progress);
    batch.progress = nullptr;
    KeepProgressWindow(nullptr);
}

void Finish(WindowRef mainWindow) {
    batch.running = false;
    ClearProvisioningState(g_state);
    WipeText(batch.password);
    CloseBatchWindow();
    batch.summary = Summary();
    retryCameras.clear();
    ShowSummary(mainWindow, batch.summary);
    UpdateBatchButton(mainWindow);
    EnableUiWindow(mainWindow, true);
    RaiseUiWindow(mainWindow);
    // "Set Up the Failed Again": the form opens once this summary's event is over.
    if (!retryCameras.empty()) PostCommand(mainWindow, IDC_SETUP_SEVERAL);
}

// Gives the camera in hand its address and arms its provisioning; false when the batch ended
// instead (no address left, the user said No to an unchecked address, no timer).
bool StartCamera(WindowRef mainWindow) {
    BatchCamera& camera = batch.cameras[batch.current];
    // While its address is still to be checked (always the first camera's), the line names the
    // camera alone; one checked during the last camera's pause is named with it at once.
    if (batch.walk.ready.empty()) ShowCameraLine(false);
    ShowLabel(IDS_CONFIRMING_UNUSED);
    if (!TakeNextAddress(batch.walk, CheckOnCameraCard(camera.device.interfaceIndex),
                         batch.inHand)) {
        LeaveTheRest(IDS_SUMMARY_NO_ADDRESS, IDS_BATCH_NO_ADDRESS);
        Finish(mainWindow);
        return false;
    }
    // An address that nothing could check is the user's call, asked once for the whole batch;
    // No ends the batch.
    const auto ask = [] {
        return ShowAddressMessage(batch.progress, IDS_ADDRESS_UNCHECKED, batch.inHand.text,
                                  MessageKind::WarningQuestion) == MessageAnswer::Yes;
    };
    if (!batch.unchecked.Allows(batch.inHand.use, ask)) {
        LeaveTheRest(IDS_SUMMARY_STOPPED, IDS_BATCH_STOPPED);
        Finish(mainWindow);
        return false;
    }
    camera.state = CameraState::InHand;
    ShowCameraLine(true);
    ShowLabel(IDS_PREPARING);
    TakeOrder(g_state, {camera.device.mac.c_str(), batch.inHand.text, batch.userName.c_str(),
                        batch.password.c_str(), batch.subnetMask, batch.router});
    AwaitDiscover(g_state);
    if (!ArmWakeTimer(mainWindow, REPLY_TIMER_MS)) {
        // As for one camera: the program stops, and the batch with it.
        AbandonProvisioning(g_state);
        batch.running = false;
        CloseBatchWindow();
        ShowMessage(mainWindow, kSetTimerFailedText, MessageKind::Plain);
        PostCommand(mainWindow, IDC_CANCEL_BUTTON);
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
        return false;
    }
    return true;
}

}  // namespace

BatchStep DecideBatchStep(CameraOutcome outcome, bool stopRequested, bool cameraLeft) {
    BatchStep step{};
    step.changed = outcome == CameraOutcome::Acknowledged;
    step.handBackAddress = !step.changed;
    step.nextCamera = cameraLeft && !stopRequested;
    return step;
}

void TakeBatchOrder(BatchOrder& order) {
    WipeText(pendingOrder.password);
    pendingOrder = order;
    WipeText(order.password);
}

int StartBatch(WindowRef mainWindow) {
    if (batch.running) return 0;
    EnableUiWindow(mainWindow, false);
    const int result = RunBatchDialog(mainWindow);
    if (result != 1 || pendingOrder.cameras.empty()) {
        WipeText(pendingOrder.password);
        EnableUiWindow(mainWindow, true);
        RaiseUiWindow(mainWindow);
        return result;
    }

    batch = Batch{};
    for (ListedDevice& device : pendingOrder.cameras)
        batch.cameras.push_back({device, {}, {}, {}, {}});
    batch.userName = pendingOrder.userName;
    batch.password = pendingOrder.password;
    WipeText(pendingOrder.password);
    ReadSubnetMask(batch.subnetMask);
    ReadRouter(batch.router);
    batch.ownCount = ListInterfaceAddresses(batch.ownAddresses.data(),
                                            static_cast<int>(batch.ownAddresses.size()));
    if (batch.ownCount < 0) batch.ownCount = 0;
    OpenAddressWalk({pendingOrder.firstAddress.c_str(), batch.subnetMask, IsOwnAddress},
                    batch.walk);
    pendingOrder = BatchOrder{};

    batch.running = true;
    batch.mainWindow = mainWindow;
    batch.progress = OpenBatchProgressWindow(
        mainWindow,
        {LoadText(IDS_MAC_HEADING), LoadText(IDS_SUMMARY_NEW), LoadText(IDS_LIVE_STATE_HEADING)},
        static_cast<int>(batch.cameras.size()));
    // The single road's labels (the offer's steps) go to the batch's window.
    KeepProgressWindow(batch.progress);
    StartCamera(mainWindow);
    return 1;
}

bool BatchRunning() {
    return batch.running;
}

void BatchStopPressed(WindowRef) {
    if (!batch.running) return;
    batch.stopRequested = true;
    // The stop's rule (StopsAtOnce): a camera that has not been offered anything yet has
    // nothing to cut off and is left as the others are, at once, once the button's own event is
    // over (the window goes with it). Once offered, it finishes its exchange first.
    if (StopsAtOnce(g_state)) PostCommand(batch.mainWindow, IDC_BATCH_STOP);
}

void StopBatchNow(WindowRef mainWindow) {
    if (!batch.running || !batch.stopRequested) return;
    if (StopsAtOnce(g_state) && batch.current < batch.cameras.size()) {
        KillWakeTimer(mainWindow);
        AbandonProvisioning(g_state);
        HandBackAddress(batch.walk, batch.inHand);
        batch.cameras[batch.current].state = CameraState::Waiting;
        LeaveTheRest(IDS_SUMMARY_STOPPED, IDS_BATCH_STOPPED);
        Finish(mainWindow);
    }
}

void BatchSummaryCopy(WindowRef summaryWindow) {
    std::vector<std::size_t> rows;
    for (int row : SelectedTableRows(summaryWindow, IDC_BATCH_SUMMARY))
        if (row >= 0) rows.push_back(static_cast<std::size_t>(row));
    CopyTextToClipboard(SummaryTsv(batch.summary, WindowWords(), rows).c_str());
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
    const std::string csv = SummaryCsv(batch.summary, WindowWords());
    const std::string mark = kUtf8ByteOrderMark;
    const std::string file = mark + TextAsUtf8(csv.substr(mark.size()));
    if (WriteWholeFile(path, file.data(), file.size())) return;
    char text[1200] = {};
    std::snprintf(text, sizeof text, LoadText(IDS_SUMMARY_SAVE_FAILED).c_str(), path);
    ShowMessage(summaryWindow, text, MessageKind::Error);
}

void BatchSummaryRetry(WindowRef summaryWindow) {
    retryCameras.clear();
    for (const SummaryRow& row : batch.summary.rows)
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
        static_cast<std::size_t>(rows[0]) < batch.summary.rows.size())
        detail = batch.summary.rows[static_cast<std::size_t>(rows[0])].message;
    WriteControlText(summaryWindow, IDC_BATCH_DETAIL, detail.c_str());
}

void NoteCameraOutcome(CameraOutcome outcome, const char* detail) {
    if (!batch.running || batch.current >= batch.cameras.size()) return;
    BatchCamera& camera = batch.cameras[batch.current];
    batch.outcome = outcome;
    switch (outcome) {
        case CameraOutcome::Acknowledged:
            camera.state = CameraState::SetUp;
            camera.newAddress = detail;
            return;
        case CameraOutcome::Refused:
            camera.reason = LoadText(IDS_SUMMARY_REFUSED);
            break;
        case CameraOutcome::TimedOut:
            camera.reason = LoadText(IDS_SUMMARY_NO_ANSWER);
            break;
        case CameraOutcome::OtherServer:
            camera.reason = LoadText(IDS_SUMMARY_OTHER_SERVER);
            break;
    }
    camera.state = CameraState::Failed;
    camera.message = detail;
}

void ContinueBatch(WindowRef mainWindow) {
    if (!batch.running) return;
    const bool cameraLeft = batch.current + 1 < batch.cameras.size();
    const BatchStep step = DecideBatchStep(batch.outcome, batch.stopRequested, cameraLeft);
    if (step.handBackAddress) HandBackAddress(batch.walk, batch.inHand);
    ++batch.current;
    if (!step.nextCamera) {
        LeaveTheRest(IDS_SUMMARY_STOPPED, IDS_BATCH_STOPPED);
        Finish(mainWindow);
        return;
    }
    StartCamera(mainWindow);
}

void AbandonBatch() {
    if (!batch.running) return;
    batch.running = false;
    WipeText(batch.password);
    CloseBatchWindow();
}

void PauseInBatch(unsigned milliseconds) {
    const std::size_t next = batch.current + 1;
    // The next camera's address is checked while this one waits anyway; a failure of this one
    // hands its own address to the next camera, before the one checked here.
    PauseDoing(milliseconds, [next] {
        if (batch.running && !batch.stopRequested && next < batch.cameras.size())
            PrepareNextAddress(batch.walk,
                               CheckOnCameraCard(batch.cameras[next].device.interfaceIndex));
    });
}

void ReleaseBatch() {
    retryCameras.clear();
    WipeText(batch.password);
    WipeText(pendingOrder.password);
    batch = Batch{};
    pendingOrder = BatchOrder{};
}
