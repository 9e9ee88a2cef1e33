/*
 * Takes each camera of a batch from waiting to an outcome, as a state machine woken by the road
 * and the front end. Begin, Stop, Ended and Tick note what happened and call Pump, as does Heard
 * for a camera in hearing. Pump's passes give out places, collect finished address checks and let
 * Decide start the exchanges. A camera without an exchange ends through Leave, one with an
 * exchange through Ended. cameras_, hearUntil_ and answerChecks_ share one index and keep their
 * size for the whole run.
 */
#include "app/batch_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/ui.h"
#include "protocol/wipe.h"
#include "res/resource.h"
#include "setup/camera_address.h"
#include "setup/settings_file.h"

namespace {

// Stands in PendingCheck::camera for a candidate that belongs to no camera yet. As the largest
// size_t it equals no index into cameras_, so Leave, which drops the checks of one index, lets the
// walk's checks run on.
constexpr std::size_t kWalkCandidate = static_cast<std::size_t>(-1);

// Pump finishes the run only when this holds for every camera, and Leave passes by a camera for
// which it holds, so a new state must be put on the right side of this test.
bool IsOver(BatchCameraState state) {
    return state == BatchCameraState::setUp || state == BatchCameraState::failed ||
           state == BatchCameraState::notSetUp;
}

}  // namespace

void ReadReplySettings(BatchRunSettings& settings) {
    char text[kTextSize] = {};
    ReadSubnetMask(text);
    settings.subnetMask = text;
    // Zeroed between the two reads, so that no rest of the mask can end up in the router's text.
    std::memset(text, 0, sizeof text);
    ReadRouter(text);
    settings.router = text;
}

// The two vectors are sized from cameras_, not from the parameter, which has been moved from by
// then; this relies on cameras_ being declared before them. With a first address that is empty or
// refused, walkOpen_ stays false, and PumpOnce ends any camera that needs the walk with noAddress.
BatchRun::BatchRun(ExchangeRoad& road, BatchHost& host, std::vector<BatchCamera> cameras,
                   BatchRunSettings settings, UncheckedAddressConsent consent)
    : road_(road),
      host_(host),
      cameras_(std::move(cameras)),
      settings_(std::move(settings)),
      consent_(consent),
      hearUntil_(cameras_.size(), kNeverWake),
      answerChecks_(cameras_.size()) {
    // With a limit of 0, PumpOnce would break off before the first camera (0 active >= 0) and the
    // run would never end.
    if (settings_.limit < 1) settings_.limit = 1;
    if (!settings_.firstAddress.empty())
        walkOpen_ = OpenAddressWalk({settings_.firstAddress.c_str(), settings_.subnetMask.c_str(),
                                     settings_.isOwnAddress},
                                    walk_) == PlanRefusal::None;
}

// The road is given plain pointers to this run, as ticker and as user, so both are withdrawn
// before the members go. The password is wiped here too, since a run may be destroyed before
// Finish.
BatchRun::~BatchRun() {
    road_.RemoveTicker(this);
    road_.Forget(this);
    WipeText(settings_.password);
}

// Tells whether a camera takes up one of the settings_.limit places. One that is set up no longer
// does, although its answer check may still run.
bool BatchRun::Active(const BatchCamera& camera) const {
    return camera.state != BatchCameraState::waiting && !IsOver(camera.state);
}

int BatchRun::Answering() const {
    return static_cast<int>(std::count_if(
        cameras_.begin(), cameras_.end(),
        [](const BatchCamera& camera) { return camera.answer.answer == CameraAnswer::asking; }));
}

int BatchRun::Finishing() const {
    return road_.Offered(this);
}

BatchCounts BatchRun::Counts() const {
    BatchCounts counts;
    for (const BatchCamera& camera : cameras_) {
        switch (camera.state) {
            case BatchCameraState::setUp:
                ++counts.setUp;
                break;
            case BatchCameraState::failed:
                ++counts.failed;
                break;
            case BatchCameraState::notSetUp:
                ++counts.notSetUp;
                break;
            default:
                ++counts.left;
        }
    }
    return counts;
}

void BatchRun::Begin() {
    if (begun_) return;
    begun_ = true;
    // Registered before the first Pump, because that may already reach Finish, which removes the
    // ticker: for an empty list all_of is true. The other way round, a finished run would stay
    // registered.
    road_.AddTicker(this);
    Pump();
}

void BatchRun::Stop() {
    if (finished_ || stopRequested_) return;
    // Set before anything else, so that whatever the calls below bring back into this run enters
    // no waiting camera and begins no answer check.
    stopRequested_ = true;
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const BatchCameraState state = cameras_[i].state;
        if (state == BatchCameraState::waiting || state == BatchCameraState::hearing ||
            state == BatchCameraState::checking)
            Leave(i, BatchLeft::stopped);
    }
    // A check still running finishes on its own; its answer is no longer wanted.
    checks_.clear();
    // Cameras already set up stay so; only the wait for their answer is cut short, since an answer
    // still asking is counted by Answering and keeps Pump from finishing.
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        if (answerChecks_[i] == nullptr || cameras_[i].answer.answer != CameraAnswer::asking)
            continue;
        answerChecks_[i]->Stop();
        cameras_[i].answer = answerChecks_[i]->State();
        host_.Changed(i);
    }
    // The exchanges not yet offered anything end at once, through Ended.
    road_.Stop(this);
    Pump();
}

// The card and the relay follow every hearing, 0 or null leaving the known value; the old address
// is taken from the first hearing alone. A camera still waiting for a place is merely marked
// heard, and Enter later sends it straight to its check.
void BatchRun::Heard(const HeardDevice& device) {
    std::size_t index = 0;
    BatchCamera* camera = FindCamera(device.mac, &index);
    if (camera == nullptr) return;
    if (device.interfaceIndex != 0) camera->interfaceIndex = device.interfaceIndex;
    if (device.relay != nullptr) camera->relay = device.relay;
    if (camera->heard) return;
    camera->heard = true;
    camera->oldAddress = device.address;
    if (camera->state == BatchCameraState::hearing && OutsideItsNetwork(*camera)) {
        Leave(index, BatchLeft::outsideNetwork);
        Pump();
        return;
    }
    if (camera->state == BatchCameraState::hearing) {
        hearUntil_[index] = kNeverWake;
        BeginChecking(index);
        Pump();
    }
}

void BatchRun::Label(const std::string& mac, int labelId) {
    std::size_t index = 0;
    BatchCamera* camera = FindCamera(mac, &index);
    if (camera == nullptr) return;
    if (labelId == IDS_SETTING_ADDRESS) camera->state = BatchCameraState::offered;
    if (labelId == IDS_VERIFYING) camera->state = BatchCameraState::confirming;
    host_.Changed(index);
}

void BatchRun::Ended(const ExchangeOutcome& outcome) {
    std::size_t index = 0;
    BatchCamera* camera = FindCamera(outcome.mac, &index);
    if (camera == nullptr) return;
    camera->outcome = outcome;
    switch (outcome.ending) {
        case ExchangeEnding::acknowledged:
            camera->state = BatchCameraState::setUp;
            camera->newAddress = outcome.verdict.requestedAddress;
            // After a Stop no answer check is begun, as it would hold the run open.
            if (stopRequested_) {
                camera->answer.answer = CameraAnswer::stopped;
                break;
            }
            answerChecks_[index] = std::make_unique<AnswerCheck>(
                camera->newAddress, camera->interfaceIndex, !camera->relay.empty());
            answerChecks_[index]->Begin(road_.Now());
            camera->answer = answerChecks_[index]->State();
            break;
        case ExchangeEnding::refused:
            camera->state = BatchCameraState::failed;
            camera->left = BatchLeft::refused;
            break;
        case ExchangeEnding::timedOut:
            camera->state = BatchCameraState::failed;
            camera->left = outcome.offered ? BatchLeft::timedOut : BatchLeft::silent;
            break;
        case ExchangeEnding::otherServer:
            camera->state = BatchCameraState::failed;
            camera->left = BatchLeft::otherServer;
            break;
        case ExchangeEnding::stopped:
        case ExchangeEnding::none:
            camera->state = BatchCameraState::notSetUp;
            camera->left = BatchLeft::stopped;
            break;
    }
    // Handed back before Pump, so that the pass that follows can give the address to another
    // camera. A camera that is set up keeps its own.
    if (camera->state != BatchCameraState::setUp) HandBack(*camera);
    host_.Changed(index);
    Pump();
}

// The earliest of the next look at the address checks, the deadlines of cameras in hearing and the
// answer checks' own times: 1050, 1200 and 1030 give 1030. An exchange's reply time is not among
// them; its end arrives through Ended.
ExchangeClock BatchRun::NextTick() const {
    ExchangeClock next = pollAt_;
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i].state == BatchCameraState::hearing) next = std::min(next, hearUntil_[i]);
    for (const std::unique_ptr<AnswerCheck>& check : answerChecks_)
        if (check != nullptr) next = std::min(next, check->NextTick());
    return next;
}

void BatchRun::Tick(ExchangeClock now) {
    // Answers first: when the last one comes in, Answering is 0 by the time Pump looks, and the
    // run can finish in this same tick.
    TickAnswers(now);
    Pump();
}

void BatchRun::TickAnswers(ExchangeClock now) {
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        AnswerCheck* check = answerChecks_[i].get();
        if (check == nullptr || check->NextTick() > now) continue;
        check->Tick(now);
        const AnswerState state = check->State();
        if (state.answer == cameras_[i].answer.answer && state.way == cameras_[i].answer.way)
            continue;
        cameras_[i].answer = state;
        host_.Changed(i);
    }
}

// The texts are compared as they are, so the callers and the list must write a MAC alike. The
// first match wins, and *index is left untouched when there is none.
BatchCamera* BatchRun::FindCamera(const std::string& mac, std::size_t* index) {
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        if (cameras_[i].mac == mac) {
            *index = i;
            return &cameras_[i];
        }
    }
    return nullptr;
}

bool BatchRun::OutsideItsNetwork(const BatchCamera& camera) const {
    // A plan's own address for a camera behind a relay must lie in that relay's network; the
    // walk's addresses are the form's, which refuses a first address outside it.
    if (camera.relay.empty() || camera.plannedAddress.empty()) return false;
    RelayNetwork network;
    if (!RelayNetworkOf(camera.relay.c_str(), settings_.subnetMask.c_str(), network)) return false;
    return !InRelayNetwork(camera.plannedAddress.c_str(), network);
}

// Ends a camera that has no exchange running; the road is not told. The first outcome stands, as a
// camera already over is passed by. This erases from checks_, so a caller must be done with any
// reference into that vector.
void BatchRun::Leave(std::size_t index, BatchLeft why) {
    BatchCamera& camera = cameras_[index];
    if (IsOver(camera.state)) return;
    HandBack(camera);
    camera.state = BatchCameraState::notSetUp;
    camera.left = why;
    hearUntil_[index] = kNeverWake;
    // Its own check's answer is no longer wanted.
    checks_.erase(
        std::remove_if(checks_.begin(), checks_.end(),
                       [index](const PendingCheck& check) { return check.camera == index; }),
        checks_.end());
    host_.Changed(index);
}

void BatchRun::HandBack(BatchCamera& camera) {
    // A failed camera's address goes to a camera still waiting for one.
    if (camera.haveAddress && UsesWalk(camera) && walkOpen_) HandBackAddress(walk_, camera.address);
    // Cleared so that a second call cannot hand the same address back twice.
    camera.haveAddress = false;
}

void BatchRun::Enter(std::size_t index) {
    BatchCamera& camera = cameras_[index];
    if (!camera.heard) {
        camera.state = BatchCameraState::hearing;
        // The wait counts from the moment the camera gets its place, not from Begin, so time spent
        // waiting for a place costs it nothing.
        hearUntil_[index] = road_.Now() + REPLY_TIMER_MS;
        host_.Changed(index);
        return;
    }
    BeginChecking(index);
}

// A camera of the walk gets no check of its own; PumpWalk finds it by its state. One with a
// planned address gets a check under its index, which PumpOnce collects. A Pump must follow or be
// running, as that sets pollAt_ and so the next look at the check.
void BatchRun::BeginChecking(std::size_t index) {
    BatchCamera& camera = cameras_[index];
    camera.state = BatchCameraState::checking;
    host_.Changed(index);
    if (UsesWalk(camera)) return;  // the walk hands it an address in the list's order
    BatchAddress own{};
    std::snprintf(own.text, sizeof own.text, "%s", camera.plannedAddress.c_str());
    checks_.push_back({index, own,
                       std::make_unique<AddressCheckRun>(own.text, camera.interfaceIndex,
                                                         !camera.relay.empty())});
}

// A call made while a pass runs only sets again_, so PumpOnce is never entered inside itself. One
// call makes at most 1000 passes, so a host that calls back every time cannot keep it looping for
// ever.
void BatchRun::Pump() {
    // A question's box runs the loop, which may wake the run again: that pass is made after.
    if (pumping_) {
        again_ = true;
        return;
    }
    pumping_ = true;
    int passes = 0;
    do {
        again_ = false;
        PumpOnce();
    } while (again_ && ++passes < 1000);
    pumping_ = false;
    const bool anyChecks = !checks_.empty();
    pollAt_ = anyChecks ? road_.Now() + kCheckPollMs : kNeverWake;
    // begun_ matters when Stop comes before Begin: every camera is over then, but Finished is held
    // back until Begin.
    if (!finished_ && begun_ && Answering() == 0 &&
        std::all_of(cameras_.begin(), cameras_.end(),
                    [](const BatchCamera& camera) { return IsOver(camera.state); }))
        Finish();
}

// The host is told last: by then Over() is true, the ticker is gone and the password is wiped.
// finished_ keeps a later Pump from coming here again.
void BatchRun::Finish() {
    finished_ = true;
    pollAt_ = kNeverWake;
    road_.RemoveTicker(this);
    WipeText(settings_.password);
    host_.Finished();
}

void BatchRun::PumpOnce() {
    const ExchangeClock now = road_.Now();
    // Places, in the list's order.
    int active = static_cast<int>(std::count_if(
        cameras_.begin(), cameras_.end(), [this](const BatchCamera& c) { return Active(c); }));
    for (std::size_t i = 0; i < cameras_.size() && !stopRequested_; ++i) {
        // With a limit of 64, 60 cameras active and 10 waiting, the first 4 of those are entered
        // and 6 stay waiting.
        if (active >= settings_.limit) break;
        if (cameras_[i].state != BatchCameraState::waiting) continue;
        ++active;
        Enter(i);
    }
    // Cameras not heard within the reply time.
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i].state == BatchCameraState::hearing && now >= hearUntil_[i])
            Leave(i, BatchLeft::notHeard);
    // The checks of the cameras' own addresses.
    for (std::size_t k = 0; k < checks_.size();) {
        PendingCheck& check = checks_[k];
        if (check.camera == kWalkCandidate || !check.run->Done()) {
            ++k;
            continue;
        }
        // What is still needed is copied out before the erase, which leaves check dangling. k
        // stays put, as the next check moves into its place, and the size is read anew each round
        // because Decide may empty checks_ through Stop.
        const std::size_t index = check.camera;
        BatchCamera& camera = cameras_[index];
        camera.address = check.candidate;
        camera.address.use = check.run->Result();
        checks_.erase(checks_.begin() + static_cast<std::ptrdiff_t>(k));
        if (camera.address.use == AddressUse::InUse) {
            Leave(index, BatchLeft::inUse);
            continue;
        }
        camera.haveAddress = true;
        Decide(index);
    }
    if (walkOpen_) PumpWalk();
    // Cameras of the walk when the first address is no address at all: none can have one.
    if (!walkOpen_)
        for (std::size_t i = 0; i < cameras_.size(); ++i)
            if (cameras_[i].state == BatchCameraState::checking && UsesWalk(cameras_[i]))
                Leave(i, BatchLeft::noAddress);
}

// Takes the finished answers, hands out ready addresses, starts checks for cameras still wanting
// one and, at the range's end, gives up on the rest. With candidates A and B running and B done
// first, B is held until A is done, so that the first camera gets A if A is free.
void BatchRun::PumpWalk() {
    // The answers, in the candidates' order: one still running holds the ones behind it.
    while (true) {
        // Candidates are appended in the walk's order and erase keeps that order, so the first one
        // found is the earliest.
        const auto first =
            std::find_if(checks_.begin(), checks_.end(),
                         [](const PendingCheck& check) { return check.camera == kWalkCandidate; });
        if (first == checks_.end() || !first->run->Done()) break;
        const BatchAddress candidate = first->candidate;
        const AddressUse use = first->run->Result();
        checks_.erase(first);
        NoteWalkCheck(walk_, candidate, use);
        if (use == AddressUse::InUse) host_.SkippedInUse(candidate.text);
    }
    // The ready addresses to the cameras waiting for one, in the list's order.
    std::vector<std::size_t> wanting;
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i].state == BatchCameraState::checking && UsesWalk(cameras_[i]) &&
            !cameras_[i].haveAddress)
            wanting.push_back(i);
    std::size_t next = 0;
    while (next < wanting.size() && !walk_.ready.empty()) {
        const std::size_t index = wanting[next++];
        BatchCamera& camera = cameras_[index];
        TakeNextAddress(walk_, AddressCheck{}, camera.address);
        camera.haveAddress = true;
        // Decide may ask the user and end in Stop; wanting then lists cameras that are over, so
        // the rest of the function must not act on it.
        Decide(index);
        if (stopRequested_) return;
    }
    // More candidates checked, as many as cameras still want one.
    const std::size_t running = static_cast<std::size_t>(
        std::count_if(checks_.begin(), checks_.end(),
                      [](const PendingCheck& check) { return check.camera == kWalkCandidate; }));
    // With 5 cameras wanting, 2 of them served above and 1 candidate still running, this is 3, and
    // the loop starts two more checks (n = 1 and 2).
    const std::size_t stillWanting = wanting.size() - next;
    for (std::size_t n = running; n < stillWanting; ++n) {
        BatchAddress candidate{};
        if (!NextWalkCandidate(walk_, candidate)) break;
        // Asked on the card of the first camera still waiting: the cameras of a batch share one.
        const int card = cameras_[wanting[next]].interfaceIndex;
        const bool behindRelay = !cameras_[wanting[next]].relay.empty();
        checks_.push_back({kWalkCandidate, candidate,
                           std::make_unique<AddressCheckRun>(candidate.text, card, behindRelay)});
    }
    // The range has ended: the cameras still waiting have no address left.
    const bool candidatesLeft =
        std::any_of(checks_.begin(), checks_.end(),
                    [](const PendingCheck& check) { return check.camera == kWalkCandidate; });
    // All three must hold, since a running check or a ready address may still serve a camera. Take
    // 3 free addresses and 4 cameras with a limit of 3: the fourth stays waiting while the others'
    // exchanges run, and if one is refused, Ended hands its address back for the fourth.
    if (walk_.ended && !candidatesLeft && walk_.ready.empty()) {
        for (std::size_t i = next; i < wanting.size(); ++i) Leave(wanting[i], BatchLeft::noAddress);
        // And so have the ones not started yet, unless a failure hands one back.
        if (road_.Running(this) == 0)
            for (std::size_t i = 0; i < cameras_.size(); ++i)
                if (cameras_[i].state == BatchCameraState::waiting && UsesWalk(cameras_[i]))
                    Leave(i, BatchLeft::noAddress);
    }
}

// Expects a camera in checking with its address filled in and haveAddress set, so that Leave can
// give a walk address back on each way out that starts no exchange.
void BatchRun::Decide(std::size_t index) {
    BatchCamera& camera = cameras_[index];
    // An address that nothing could check is the user's call, asked once for the whole run.
    if (camera.address.use == AddressUse::Unchecked) {
        const std::string address = camera.address.text;
        const bool yes = consent_.Allows(AddressUse::Unchecked, [this, &address] {
            return host_.AskUnchecked(address.c_str());
        });
        // The box's loop may have stopped the run meanwhile.
        if (cameras_[index].state != BatchCameraState::checking) return;
        if (!yes) {
            if (settings_.noStopsRun) {
                Leave(index, BatchLeft::stopped);
                Stop();
            } else {
                Leave(index, BatchLeft::unchecked);
            }
            return;
        }
    }
    if (stopRequested_) {
        Leave(index, BatchLeft::stopped);
        return;
    }
    // The order holds pointers into cameras_ and settings_, not copies. cameras_ never grows, and
    // the password is wiped only in Finish, when every camera is over, or in the destructor after
    // road_.Forget.
    const ExchangeOrder order{camera.mac.c_str(),           camera.address.text,
                              settings_.userName.c_str(),   settings_.password.c_str(),
                              settings_.subnetMask.c_str(), settings_.router.c_str()};
    // A camera of the batch that named another server never asks this PC again: it ends at once.
    if (!road_.Start(order, ExchangePolicy{true}, this)) {
        Leave(index, BatchLeft::stopped);
        return;
    }
    camera.state = BatchCameraState::awaiting;
    host_.Changed(index);
}

// Takes the mask from the settings file at the time of the call, not from a run's settings, so it
// needs no BatchRun. When the relay and the mask give no network, an empty network text is passed
// on.
std::string OutsideNetworkText(const BatchCamera& camera, int formatId) {
    char mask[kTextSize] = {};
    ReadSubnetMask(mask);
    RelayNetwork network;
    char networkText[32] = {};
    if (RelayNetworkOf(camera.relay.c_str(), mask, network))
        RelayNetworkText(network, networkText, sizeof networkText);
    char format[256] = {};
    LoadUiString(formatId, format, sizeof format);
    char text[256] = {};
    FormatNetworkMessage(format, camera.plannedAddress.c_str(), networkText, nullptr, text,
                         sizeof text);
    return text;
}
