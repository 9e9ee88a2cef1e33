#pragma once
// One address check running beside the loop (placeholder until the worker lands).

#include <memory>

#include "setup/address_probe.h"

class AddressCheckRun {
  public:
    AddressCheckRun(const char* addressText, int cameraInterface, bool behindRelay = false);
    ~AddressCheckRun();
    AddressCheckRun(const AddressCheckRun&) = delete;
    AddressCheckRun& operator=(const AddressCheckRun&) = delete;
    bool Done() const;
    AddressUse Result() const;

  private:
    AddressUse use_;
};
void RunAddressChecksInline(bool inline_);
