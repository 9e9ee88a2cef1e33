#pragma once
// Whether a camera answers at its new address once it has taken it: asked after its ACK, again
// and again, until it answers or the time is up. Never waits: the road's loop asks it at its
// moments (NextTick, Tick), and the echo runs on a worker.
//
// The camera is asked by ARP where the PC has an address on its link (the system's own
// resolution), else by ICMP echo, else by a TCP connection to port 80. A camera that no card of
// the PC reaches, with no route to its network either, is not asked at all: nothing the PC sends
// could reach it, and its silence would say nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net.h"
#include "protocol/camera_exchange.h"

// How often the camera is asked again, and how long it is given to answer.
inline constexpr ExchangeClock kAnswerAskEveryMs = 2000;
inline constexpr ExchangeClock kAnswerWaitMs = 60000;
// How long the single camera's progress window shows the answer in its last line before it
// closes.
inline constexpr ExchangeClock kAnswerLineShownMs = 1500;
// How often a running question's answer is looked for.
inline constexpr ExchangeClock kAnswerPollMs = 100;

enum class CameraAnswer {
    none,      // no question (the camera was not set up)
    asking,    // being asked
    answers,   // it answered at its new address (AnswerWay says how it was asked)
    silent,    // it did not answer within kAnswerWaitMs
    notAsked,  // not asked: the PC has no address in its network and no route to it
    stopped,   // the run was stopped before it answered
};
enum class AnswerWay { none, arp, echo, tcp80 };

struct AnswerState {
    CameraAnswer answer = CameraAnswer::none;
    AnswerWay way = AnswerWay::none;  // answers: how; asking: how it is being asked
};

// True for a state that will not change any more.
bool AnswerSettled(CameraAnswer answer);
// The short word of a state for the command line's line, JSON and report ("arp", "echo",
// "tcp80", "silent", "not-asked", "stopped"; "" for none and asking).
const char* AnswerWord(const AnswerState& state);
// The string table's text of a state (IDS_ANSWER_*), 0 for none.
int AnswerTextId(const AnswerState& state);

class AnswerCheck {
  public:
    // `address` the camera's new address (dotted); `cameraInterface` the card on which it was
    // heard (0: unknown); `behindRelay`: it stands behind a relay agent, where ARP cannot reach.
    AnswerCheck(const std::string& address, int cameraInterface, bool behindRelay);
    ~AnswerCheck();
    AnswerCheck(const AnswerCheck&) = delete;
    AnswerCheck& operator=(const AnswerCheck&) = delete;

    // Asks for the first time.
    void Begin(ExchangeClock now);
    // The next moment it wants Tick; kNeverWake once settled.
    ExchangeClock NextTick() const;
    void Tick(ExchangeClock now);
    // Ends a question still running as stopped.
    void Stop();
    const AnswerState& State() const { return state_; }

  private:
    struct Echo;  // one echo attempt on a worker
    void Ask(ExchangeClock now);
    void EndQuestion();
    void Settle(CameraAnswer answer);
    void FallBack(ExchangeClock now);  // the way in use cannot ask: the next one

    std::string text_;
    std::uint8_t address_[4] = {};
    int cameraInterface_ = 0;
    bool behindRelay_ = false;
    int linkInterface_ = 0;
    AnswerState state_{};
    ExchangeClock until_ = 0;
    ExchangeClock askAt_ = kNeverWake;
    ExchangeClock pollAt_ = kNeverWake;
    NeighbourQuery link_ = kNoNeighbourQuery;
    TcpAttempt tcp_ = kNoTcpAttempt;
    std::shared_ptr<Echo> echo_;
};
