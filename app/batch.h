#pragma once
// The batch setup of the window: several cameras served side by side on the one road
// (app/batch_run), each through the single camera's exchange, with the addresses from the form's
// first one upwards. The progress window is a live table of the cameras; a camera that fails does
// not stop the others, and the summary at the end says what became of each.

#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/exchange_road.h"
#include "platform/ui.h"

// Command IDC_SETUP_SEVERAL: runs the batch form and, after its OK, starts the batch. 1 when
// the form closed with OK.
int StartBatch(WindowRef mainWindow);
// True while a batch runs.
bool BatchRunning();

// The progress window's Stop button or Escape: the cameras not yet offered their address end at
// once, not set up; the ones offered finish their exchange, and the window says how many.
void BatchStopPressed(WindowRef progressWindow);
// Command IDC_BATCH_STOP, posted once every camera has its outcome: the progress window closes
// and the summary appears.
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

// The exit path: nothing of a batch is kept.
void ReleaseBatch();
// For a device heard while a batch runs: its camera's card is kept up to date.
void BatchHeard(const HeardDevice& device);
