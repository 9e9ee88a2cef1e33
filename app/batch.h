#pragma once
// The batch setup: several cameras, one after another, each through the whole single-camera
// road (the address check, the offer and its pauses, the verdict, the acknowledgement), with
// the addresses from the form's first one upwards. A camera that fails does not stop the others;
// the summary at the end says what became of each.

#include "platform/ui.h"

// Command IDC_SETUP_SEVERAL: runs the batch form and, after its OK, starts the batch. 1 when
// the form closed with OK.
int StartBatch(WindowRef mainWindow);
// True while a batch runs: the single-camera road's endings then hand over to the batch instead
// of showing their boxes.
bool BatchRunning();

// The progress window's Stop button or Escape: the batch ends after the camera in hand.
void BatchStopPressed(WindowRef progressWindow);
// The summary's Copy button or Ctrl+C: the summary's text onto the clipboard.
void BatchSummaryCopy(WindowRef summaryWindow);
