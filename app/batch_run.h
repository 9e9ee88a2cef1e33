#pragma once
// A batch of cameras served side by side on the one road: the window's "Set Up Several..." and
// the command line's `provision`. Every camera starts at once, up to a limit; each is heard (the
// command line's cameras may not be yet), given its address and has it checked, and then runs
// its own exchange with its own reply time. A camera that fails or goes silent holds up only
// itself. What the front end shows of it, and what a No to an unchecked address means, is the
// front end's (BatchHost).
//
// The addresses follow the plan's rules as they always did (setup/batch_plan): the cameras in
// the list's order, each the next free address from the first one, the skipped ones skipped,
// and a failed camera's address going to a camera still waiting. The checks of several
// candidates run side by side, and their answers are taken in the candidates' order, so that
// each camera gets the address that checking one address at a time would have given it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/answer_check.h"
#include "app/exchange_road.h"
#include "check/address_check.h"
#include "check/address_check_run.h"
#include "setup/batch_plan.h"

// The cameras served side by side. A camera asks every few seconds and an exchange costs the
// loop microseconds a datagram, so the bound is the address checks started at once: 64 checks
// are 256 echo requests and up to 192 ARP probes within 4 s on the camera's segment, well below
// what a switch or a camera's own stack notices, and a site of 50 cameras starts whole.
inline constexpr int kSideBySideCameras = 64;
// How often the answers of running address checks are looked for.
inline constexpr ExchangeClock kCheckPollMs = 50;

enum class BatchCameraState {
    waiting,     // not started yet: no place among the cameras served side by side
    hearing,     // started, not heard yet (the command line's cameras)
    checking,    // its address is being found and checked
    awaiting,    // its exchange runs: the camera's DHCPDISCOVER is awaited
    offered,     // offered its address
    confirming,  // the camera judges the offer
    setUp,
    failed,
    notSetUp,
};

// Why a camera has no new address.
enum class BatchLeft {
    none,
    notHeard,        // never heard within the reply time (the command line's wait)
    inUse,           // its own address is in use
    unchecked,       // its address could not be checked, and the run's answer was no
    noAddress,       // no free address left in the range
    stopped,         // the run was stopped before the camera was offered its address
    refused,         // the camera refused the credentials, or its request was invalid
    silent,          // started, but the camera never asked within the reply time
    timedOut,        // offered, but no request answered within the reply time
    otherServer,     // the camera took another server's offer
    outsideNetwork,  // heard through a relay agent, and its own address lies outside the
                     // agent's network
};

struct BatchCamera {
    std::string mac;
    std::string oldAddress;
    int interfaceIndex = 0;
    // The relay agent it was heard through ("": the PC's own link): its address is checked by
    // echo only.
    std::string relay;
    // Its own address (a command line's plan); empty: the next free one of the walk.
    std::string plannedAddress;
    bool heard = true;

    BatchCameraState state = BatchCameraState::waiting;
    BatchAddress address{};  // the address in hand, once found
    bool haveAddress = false;
    std::string newAddress;  // set up: the address the camera took
    BatchLeft left = BatchLeft::none;
    ExchangeOutcome outcome;  // how its exchange ended, where it had one
    // Set up: whether it answers at its new address. The run is over when every camera set up
    // has its answer.
    AnswerState answer;
};

struct BatchRunSettings {
    std::string firstAddress;  // the walk's first address; empty: every camera has its own
    std::string userName;
    std::string password;  // wiped when the run is over
    std::string subnetMask;
    std::string router;
    int limit = kSideBySideCameras;
    PcAddressTest isOwnAddress;
    // A No to the unchecked address's question stops the whole run (the window), or leaves only
    // that camera (the command line, whose answer was given beforehand).
    bool noStopsRun = true;
};

// The mask and the router that the replies hand out, as the settings file gives them now.
void ReadReplySettings(BatchRunSettings& settings);

// The front end's side of a batch.
class BatchHost {
  public:
    // The unchecked address's question (IDS_ADDRESS_UNCHECKED), asked at most once a run.
    virtual bool AskUnchecked(const char* address) = 0;
    // Camera `index` has changed its state.
    virtual void Changed(std::size_t index) = 0;
    // A candidate of the walk was found in use and skipped.
    virtual void SkippedInUse(const char* address) { (void)address; }
    // Every camera has its outcome.
    virtual void Finished() = 0;

  protected:
    ~BatchHost() = default;
};

struct BatchCounts {
    int setUp = 0;
    int failed = 0;
    int notSetUp = 0;
    int left = 0;  // not ended yet
};

class BatchRun final : public ExchangeUser, public RoadTicker {
  public:
    BatchRun(ExchangeRoad& road, BatchHost& host, std::vector<BatchCamera> cameras,
             BatchRunSettings settings, UncheckedAddressConsent consent);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Starts the cameras, up to the limit. A run of no cameras finishes at once.
    void Begin();
    // The user stopped: cameras not yet offered their address end at once, not set up; the
    // ones offered finish their exchange.
    void Stop();
    // A compatible device was heard: a camera of the run waiting to be heard goes on.
    void Heard(const HeardDevice& device);

    bool Over() const { return finished_; }
    // Cameras set up whose answer at their new address is still awaited.
    int Answering() const;
    bool StopRequested() const { return stopRequested_; }
    // After Stop: the cameras offered their address that are still finishing.
    int Finishing() const;
    BatchCounts Counts() const;
    const std::vector<BatchCamera>& Cameras() const { return cameras_; }
    // The walk's candidates found in use, in the order found.
    const std::vector<BatchAddress>& SkippedInUse() const { return walk_.inUse; }

    // ExchangeUser
    void Label(const std::string& mac, int labelId) override;
    void Ended(const ExchangeOutcome& outcome) override;
    // RoadTicker
    ExchangeClock NextTick() const override;
    void Tick(ExchangeClock now) override;

  private:
    struct PendingCheck {
        std::size_t camera;  // the camera whose own address it checks; npos for a walk candidate
        BatchAddress candidate;
        std::unique_ptr<AddressCheckRun> run;
    };

    void Pump();
    void PumpOnce();
    bool UsesWalk(const BatchCamera& camera) const { return camera.plannedAddress.empty(); }
    bool Active(const BatchCamera& camera) const;
    void Enter(std::size_t index);
    void BeginChecking(std::size_t index);
    void PumpWalk();
    void Decide(std::size_t index);  // the address is known: consent, then the exchange
    void Leave(std::size_t index, BatchLeft why);
    bool OutsideItsNetwork(const BatchCamera& camera) const;
    void HandBack(BatchCamera& camera);
    BatchCamera* FindCamera(const std::string& mac, std::size_t* index);
    void Finish();

    ExchangeRoad& road_;
    BatchHost& host_;
    std::vector<BatchCamera> cameras_;
    BatchRunSettings settings_;
    UncheckedAddressConsent consent_;
    AddressWalk walk_{};
    bool walkOpen_ = false;
    std::vector<PendingCheck> checks_;
    std::vector<ExchangeClock> hearUntil_;
    std::vector<std::unique_ptr<AnswerCheck>> answerChecks_;  // by camera; set up ones only
    void TickAnswers(ExchangeClock now);
    ExchangeClock pollAt_ = kNeverWake;
    bool stopRequested_ = false;
    bool begun_ = false;
    bool finished_ = false;
    bool pumping_ = false;
    bool again_ = false;
};

// The plan's address of `camera`, behind a relay, outside the relay's network: the text of
// `formatId` (its %s the address, then the network), with the settings file's mask.
std::string OutsideNetworkText(const BatchCamera& camera, int formatId);
