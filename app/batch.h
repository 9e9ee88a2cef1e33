#pragma once
// The batch setup: several cameras, one after another, each through the whole single-camera
// road (the address check, the offer and its pauses, the verdict, the acknowledgement), with
// the addresses from the form's first one upwards. A camera that fails does not stop the others;
// the summary at the end says what became of each.

#include <string>
#include <vector>

#include "app/device_list.h"
#include "platform/ui.h"

// Command IDC_SETUP_SEVERAL: runs the batch form and, after its OK, starts the batch. 1 when
// the form closed with OK.
int StartBatch(WindowRef mainWindow);
// True while a batch runs: the single-camera road's endings then hand over to the batch instead
// of showing their boxes.
bool BatchRunning();

// The progress window's Stop button or Escape: the batch ends after the camera in hand; a camera
// not yet offered an address is not waited for.
void BatchStopPressed(WindowRef progressWindow);
// Command IDC_BATCH_STOP, posted by BatchStopPressed: ends the batch at once where its camera
// has not been offered an address yet.
void StopBatchNow(WindowRef mainWindow);
// The summary's Copy button or Ctrl+C: the rows selected in its table, or every row when none
// is, onto the clipboard as tab-separated text under a line of headings.
void BatchSummaryCopy(WindowRef summaryWindow);
// The summary's "Save as CSV...": asks for a file and writes every row there as CSV (UTF-8);
// a file that cannot be written is said in a box.
void BatchSummarySave(WindowRef summaryWindow);
// The summary's "Set Up the Failed Again": the summary closes and the batch form opens again,
// with only the cameras that failed checked.
void BatchSummaryRetry(WindowRef summaryWindow);
// For the batch form (app/batch_form): the MACs to check when it opens after "Set Up the Failed
// Again", handed over once; empty otherwise (every camera is checked then).
std::vector<std::string> TakeRetryCameras();
// The rows selected in the summary's table have changed: the line below it shows the whole
// message of the one selected row.
void BatchSummarySelectionChanged(WindowRef summaryWindow);

// --- What the batch form hands over (app/batch_form) ---
struct BatchOrder {
    std::vector<ListedDevice> cameras;  // the checked ones, in the list's order
    std::string firstAddress;
    std::string userName;
    std::string password;
};
// Keeps the order of the form's OK for the run that StartBatch begins; the password is wiped
// from `order`.
void TakeBatchOrder(BatchOrder& order);

// --- The single-camera road's endings while a batch runs (app/provisioning) ---
enum class CameraOutcome {
    Acknowledged,  // the ACK went out; the camera has its new address
    Refused,       // the verdict refused the credentials, or was invalid
    TimedOut,      // no DHCPDISCOVER or DHCPREQUEST within the reply timer
    OtherServer,   // the camera's DHCPREQUEST named another server
};
// What became of the camera in hand: its new address, or the reason it has none (one line).
void NoteCameraOutcome(CameraOutcome outcome, const char* detail);
// The camera in hand is done: the next one starts, or the batch ends with its summary.
void ContinueBatch(WindowRef mainWindow);
// A fatal failure has closed the program's socket: the batch ends without a summary, as the
// program leaves.
void AbandonBatch();
// One of the offer's pauses: the address check of the next camera runs within it.
void PauseInBatch(unsigned milliseconds);
// The exit path: nothing of a batch is kept.
void ReleaseBatch();

// --- The step after each camera, decided without I/O ---
struct BatchStep {
    bool changed;          // the camera counts as set up
    bool handBackAddress;  // its address goes to the next camera
    bool nextCamera;       // another camera starts; else the summary
};
BatchStep DecideBatchStep(CameraOutcome outcome, bool stopRequested, bool cameraLeft);
