#include "check/address_check_run.h"

#include <atomic>
#include <string>
#include <utility>

#include "platform/system.h"

// The worker writes the verdict, then sets `done` (release); the owner reads `done` (acquire)
// before the verdict. Each side holds a reference: whichever lets go last frees it.
struct AddressCheckRun::Shared {
    std::string addressText;
    int cameraInterface = 0;
    bool behindRelay = false;
    AddressUse result = AddressUse::Unchecked;
    std::atomic<bool> done{false};
};

namespace {

std::atomic<bool> g_checksInline{false};

}  // namespace

AddressCheckRun::AddressCheckRun(const char* addressText, int cameraInterface, bool behindRelay)
    : shared_(std::make_shared<Shared>()) {
    shared_->addressText = addressText != nullptr ? addressText : "";
    shared_->cameraInterface = cameraInterface;
    shared_->behindRelay = behindRelay;
    const auto runCheck = [](Shared& shared) {
        shared.result =
            CheckAddressUse(shared.addressText.c_str(), shared.cameraInterface, shared.behindRelay);
        shared.done.store(true, std::memory_order_release);
    };
    if (g_checksInline.load()) {
        runCheck(*shared_);
        return;
    }
    // The worker's own reference keeps the shared part alive after this run is gone.
    std::shared_ptr<Shared> forWorker = shared_;
    if (!RunOnWorker([forWorker, runCheck] { runCheck(*forWorker); })) runCheck(*shared_);
}

AddressCheckRun::~AddressCheckRun() = default;

bool AddressCheckRun::Done() const {
    return shared_->done.load(std::memory_order_acquire);
}

AddressUse AddressCheckRun::Result() const {
    return Done() ? shared_->result : AddressUse::Unchecked;
}

void RunAddressChecksInline(bool inline_) {
    g_checksInline.store(inline_);
}

bool AddressChecksRunInline() {
    return g_checksInline.load();
}
