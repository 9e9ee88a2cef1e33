#pragma once
// One address check running beside the loop, so that the thread that serves the window and
// the exchange never waits for the four seconds of a check: the batch starts the checks of all
// its cameras at once and asks each, at its own moments, whether it is done.

#include <memory>

#include "check/address_check.h"

// One address check running beside the loop: started at once, then asked whether it is done,
// never waited for. It works on a worker of its own, with its own copies of its inputs; it
// touches nothing of the program's state, and its answer is taken by the loop's thread alone
// (Done, Result). Where no worker can be started, the check runs inside the constructor: it
// then blocks, but its verdict is the same.
class AddressCheckRun {
  public:
    // `addressText` as CheckAddressUse takes it (copied); `cameraInterface` the card on which
    // the camera was heard (0: unknown); `behindRelay` for a camera behind a relay agent (the
    // echo through the route alone).
    AddressCheckRun(const char* addressText, int cameraInterface, bool behindRelay = false);
    // Never waits: a check still running finishes on its own and its answer is dropped.
    ~AddressCheckRun();
    AddressCheckRun(const AddressCheckRun&) = delete;
    AddressCheckRun& operator=(const AddressCheckRun&) = delete;
    // Never blocks.
    bool Done() const;
    // CheckAddressUse's verdict; valid once Done() (before that: Unchecked).
    AddressUse Result() const;

  private:
    struct Shared;  // what the worker and the owner share
    std::shared_ptr<Shared> shared_;
};

// For tests on the recording fake, which is one thread's: with true, every check runs to its
// end inside the constructor, on the caller's thread.
void RunAddressChecksInline(bool inline_);
// Whether RunAddressChecksInline is on: other work beside the loop follows it.
bool AddressChecksRunInline();
