/*
 * Makes the whole address check in the constructor, which blocks until the verdict is stored, so
 * Done is always true.
 */
#include "setup/address_check_run.h"

AddressCheckRun::AddressCheckRun(const char* addressText, int cameraInterface, bool behindRelay)
    : use_(CheckAddressUse(addressText, cameraInterface, behindRelay)) {}
AddressCheckRun::~AddressCheckRun() = default;
bool AddressCheckRun::Done() const {
    return true;
}
AddressUse AddressCheckRun::Result() const {
    return use_;
}
void RunAddressChecksInline(bool) {}
