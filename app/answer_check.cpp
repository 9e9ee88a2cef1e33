#include "app/answer_check.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "app/reach.h"
#include "check/address_check.h"
#include "check/address_check_run.h"
#include "platform/system.h"
#include "protocol/bootp_message.h"
#include "res/resource.h"

// The worker writes the probe's result, then sets `done` (release); the loop reads `done`
// (acquire) before the result. Each side holds a reference: whichever lets go last frees it.
struct AnswerCheck::Echo {
    std::string text;
    int result = 1;
    std::atomic<bool> done{false};
};

bool AnswerSettled(CameraAnswer answer) {
    return answer != CameraAnswer::none && answer != CameraAnswer::asking;
}

const char* AnswerWord(const AnswerState& state) {
    switch (state.answer) {
        case CameraAnswer::answers:
            switch (state.way) {
                case AnswerWay::arp:
                    return "arp";
                case AnswerWay::echo:
                    return "echo";
                case AnswerWay::tcp80:
                    return "tcp80";
                case AnswerWay::none:
                    break;
            }
            return "";
        case CameraAnswer::silent:
            return "silent";
        case CameraAnswer::notAsked:
            return "not-asked";
        case CameraAnswer::stopped:
            return "stopped";
        case CameraAnswer::none:
        case CameraAnswer::asking:
            break;
    }
    return "";
}

int AnswerTextId(const AnswerState& state) {
    switch (state.answer) {
        case CameraAnswer::answers:
            return state.way == AnswerWay::arp    ? IDS_ANSWER_ARP
                   : state.way == AnswerWay::echo ? IDS_ANSWER_ECHO
                                                  : IDS_ANSWER_TCP80;
        case CameraAnswer::asking:
            return IDS_ANSWER_ASKING;
        case CameraAnswer::silent:
            return IDS_ANSWER_SILENT;
        case CameraAnswer::notAsked:
            return IDS_ANSWER_NOT_ASKED;
        case CameraAnswer::stopped:
            return IDS_ANSWER_STOPPED;
        case CameraAnswer::none:
            break;
    }
    return 0;
}

AnswerCheck::AnswerCheck(const std::string& address, int cameraInterface, bool behindRelay)
    : text_(address), cameraInterface_(cameraInterface), behindRelay_(behindRelay) {}

AnswerCheck::~AnswerCheck() {
    EndQuestion();
}

void AnswerCheck::Begin(ExchangeClock now) {
    until_ = now + kAnswerWaitMs;
    // Nothing the PC sends reaches a camera that no card and no route leads to.
    if (!ParseAddress(text_.c_str(), address_) || OutOfReach(address_, cameraInterface_)) {
        Settle(CameraAnswer::notAsked);
        return;
    }
    bool own = false;
    // ARP does not cross a router: behind a relay agent the camera is never on a link of the PC.
    linkInterface_ = behindRelay_ ? 0 : LinkInterfaceOf(address_, &own);
    state_.answer = CameraAnswer::asking;
    state_.way = linkInterface_ != 0 ? AnswerWay::arp : AnswerWay::echo;
    Ask(now);
}

ExchangeClock AnswerCheck::NextTick() const {
    if (AnswerSettled(state_.answer) || state_.answer == CameraAnswer::none) return kNeverWake;
    return std::min({pollAt_, askAt_, until_});
}

void AnswerCheck::Ask(ExchangeClock now) {
    askAt_ = now + kAnswerAskEveryMs;
    pollAt_ = now + kAnswerPollMs;
    switch (state_.way) {
        case AnswerWay::arp:
            // Only an answer given after the question began counts: each question is new.
            if (link_ != kNoNeighbourQuery) EndNeighbourQuery(link_);
            link_ = StartNeighbourQuery(address_, linkInterface_);
            if (link_ == kNoNeighbourQuery) FallBack(now);
            break;
        case AnswerWay::echo: {
            if (echo_ != nullptr) return;  // the last attempt is still out
            echo_ = std::make_shared<Echo>();
            echo_->text = text_;
            std::shared_ptr<Echo> forWorker = echo_;
            const auto attempt = [forWorker] {
                forWorker->result = AddressProbe(forWorker->text.c_str());
                forWorker->done.store(true, std::memory_order_release);
            };
            if (AddressChecksRunInline() || !RunOnWorker(attempt)) attempt();
            break;
        }
        case AnswerWay::tcp80:
            if (tcp_ != kNoTcpAttempt) EndTcpConnect(tcp_);
            // Not started: asked again at the next moment.
            tcp_ = StartTcpConnect(address_, 80);
            break;
        case AnswerWay::none:
            break;
    }
}

void AnswerCheck::FallBack(ExchangeClock now) {
    EndQuestion();
    state_.way = state_.way == AnswerWay::arp ? AnswerWay::echo : AnswerWay::tcp80;
    Ask(now);
}

void AnswerCheck::Tick(ExchangeClock now) {
    if (state_.answer != CameraAnswer::asking) return;
    bool heard = false;
    switch (state_.way) {
        case AnswerWay::arp:
            if (link_ == kNoNeighbourQuery) break;
            switch (PollNeighbourQuery(link_)) {
                case LinkHeard::Answered:
                    heard = true;
                    break;
                case LinkHeard::Unknown:
                    FallBack(now);
                    break;
                case LinkHeard::Asking:
                case LinkHeard::Unasked:
                    break;
            }
            break;
        case AnswerWay::echo:
            if (echo_ == nullptr || !echo_->done.load(std::memory_order_acquire)) break;
            switch (EchoFindingOf(echo_->result)) {
                case EchoFinding::Reply:
                    heard = true;
                    break;
                case EchoFinding::NotMade:
                    echo_.reset();
                    FallBack(now);
                    break;
                case EchoFinding::Silent:
                    echo_.reset();  // asked again at the next moment
                    break;
            }
            break;
        case AnswerWay::tcp80:
            if (tcp_ == kNoTcpAttempt) break;
            switch (PollTcpConnect(tcp_)) {
                case TcpHeard::Connected:
                case TcpHeard::Refused:  // its own stack answered: the address is its now
                    heard = true;
                    break;
                case TcpHeard::Failed:
                    EndTcpConnect(tcp_);
                    tcp_ = kNoTcpAttempt;
                    break;
                case TcpHeard::Pending:
                    break;
            }
            break;
        case AnswerWay::none:
            break;
    }
    if (heard) {
        Settle(CameraAnswer::answers);
        return;
    }
    if (state_.answer != CameraAnswer::asking) return;
    if (now >= until_) {
        Settle(CameraAnswer::silent);
        return;
    }
    if (now >= askAt_) Ask(now);
    pollAt_ = now + kAnswerPollMs;
}

void AnswerCheck::Stop() {
    if (state_.answer == CameraAnswer::asking) Settle(CameraAnswer::stopped);
}

void AnswerCheck::EndQuestion() {
    if (link_ != kNoNeighbourQuery) EndNeighbourQuery(link_);
    link_ = kNoNeighbourQuery;
    if (tcp_ != kNoTcpAttempt) EndTcpConnect(tcp_);
    tcp_ = kNoTcpAttempt;
    // An echo still out finishes on its worker; its answer is dropped.
    echo_.reset();
}

void AnswerCheck::Settle(CameraAnswer answer) {
    EndQuestion();
    state_.answer = answer;
    if (answer != CameraAnswer::answers) state_.way = AnswerWay::none;
    askAt_ = pollAt_ = kNeverWake;
}
