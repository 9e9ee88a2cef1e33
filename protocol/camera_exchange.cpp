#include "protocol/camera_exchange.h"

#include <cstring>
#include <string>

#include "protocol/device_tag.h"
#include "protocol/options.h"
#include "protocol/replies.h"
#include "protocol/wipe.h"
#include "res/resource.h"

namespace {

template <std::size_t N>
void StoreText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text) std::strncpy(field, text, N - 1);
}

}  // namespace

CameraExchange::CameraExchange(const ExchangeOrder& order, ExchangeClock now, ExchangePolicy policy)
    : policy_(policy), replyDeadline_(now + REPLY_TIMER_MS) {
    StoreText(mac_, order.mac);
    StoreText(newIp_, order.newIp);
    StoreText(userName_, order.userName);
    StoreText(password_, order.password);
    StoreText(subnetMask_, order.subnetMask);
    StoreText(router_, order.router);
    StoreCredentialToken(userName_, password_, token_);
}

CameraExchange::~CameraExchange() {
    Forget();
}

void CameraExchange::Forget() {
    WipeText(password_, sizeof password_);
    WipeText(token_, sizeof token_);
}

ExchangeStep CameraExchange::End(ExchangeEnding ending) {
    phase_ = ExchangePhase::done;
    ending_ = ending;
    holding_ = false;
    Forget();
    ExchangeStep step;
    step.ending = ending;
    std::memcpy(step.otherServer, otherServer_, 4);
    return step;
}

ExchangeClock CameraExchange::NextWake() const {
    switch (phase_) {
        case ExchangePhase::awaitingDiscover:
        case ExchangePhase::awaitingRequest:
            return replyDeadline_;
        case ExchangePhase::pausingAfterOffer:
            return offeredAt_ + kPauseAfterOfferMs + (verifyingShown_ ? kPauseWhileVerifyingMs : 0);
        case ExchangePhase::done:
            break;
    }
    return kNeverWake;
}

ExchangeStep CameraExchange::HandleDatagram(const BootpMessage& message, ExchangeClock now,
                                            OwnAddressTest isOwnAddress) {
    if (phase_ == ExchangePhase::done) return {};
    char mac[kTextSize] = {};
    MacText(message, mac);
    // An order without a camera is no camera's: a datagram without a MAC must not match it.
    if (mac_[0] == '\0' || std::strcmp(mac, mac_) != 0) return {};
    const TypeAndServer kind = ReadTypeAndServer(message);
    if (phase_ == ExchangePhase::awaitingDiscover && kind.type == DHCP_DISCOVER) {
        phase_ = ExchangePhase::pausingAfterOffer;
        offeredAt_ = now;
        ExchangeStep step;
        step.label = IDS_SETTING_ADDRESS;
        step.action = ExchangeAction::sendOffer;
        held_ = message;
        step.request = &held_;
        return step;
    }
    if (kind.type != DHCP_REQUEST) return {};

    const bool namesThisPc =
        phase_ != ExchangePhase::awaitingDiscover && std::memcmp(kind.serverId, localIp_, 4) == 0;
    if (namesThisPc) {
        if (phase_ == ExchangePhase::awaitingRequest) return CheckVerdict(message);
        // Held until the pauses are over; the first one is answered, as it would have been the
        // first to be read after them.
        if (holding_) return {};
        holding_ = true;
        held_ = message;
        ExchangeStep step;
        step.holdArrival = true;
        return step;
    }
    // A camera that took another server's offer never asks this PC again, and the time-out
    // alone would not say why.
    if (!IsNoAddress(kind.serverId) && std::memcmp(kind.serverId, localIp_, 4) != 0 &&
        !isOwnAddress(kind.serverId)) {
        std::memcpy(otherServer_, kind.serverId, 4);
        if (!holding_) otherServerFirst_ = true;
        if (policy_.endWhenOtherServerNamed && phase_ != ExchangePhase::pausingAfterOffer)
            return End(ExchangeEnding::otherServer);
    }
    return {};
}

ExchangeStep CameraExchange::HandleTime(ExchangeClock now) {
    if (phase_ == ExchangePhase::pausingAfterOffer) {
        if (!verifyingShown_) {
            if (now < offeredAt_ + kPauseAfterOfferMs) return {};
            verifyingShown_ = true;
            ExchangeStep step;
            step.label = IDS_VERIFYING;
            return step;
        }
        if (now < offeredAt_ + kPauseAfterOfferMs + kPauseWhileVerifyingMs) return {};
        phase_ = ExchangePhase::awaitingRequest;
        if (policy_.endWhenOtherServerNamed && otherServerFirst_)
            return End(ExchangeEnding::otherServer);
        // The request that waited through the pauses is answered even when the reply time ran
        // out meanwhile: it came in time.
        if (holding_) {
            holding_ = false;
            return CheckVerdict(held_);
        }
    }
    if (phase_ != ExchangePhase::done && now >= replyDeadline_)
        return End(ExchangeEnding::timedOut);
    return {};
}

ExchangeStep CameraExchange::HandleStop() {
    if (phase_ == ExchangePhase::done) return {};
    stopRequested_ = true;
    if (phase_ == ExchangePhase::awaitingDiscover) return End(ExchangeEnding::stopped);
    return {};
}

ExchangeStep CameraExchange::CheckVerdict(const BootpMessage& request) {
    const Verdict verdict = ReadVerdict(request);
    verdict_ = verdict;
    if (!verdict.accepted) {
        ExchangeStep step = End(ExchangeEnding::refused);
        step.verdict = verdict;
        return step;
    }
    held_ = request;
    ExchangeStep step;
    step.action = ExchangeAction::sendAck;
    step.request = &held_;
    step.verdict = verdict;
    return step;
}

void CameraExchange::BuildReplyTo(const BootpMessage& request, std::uint8_t type,
                                  const char* hostName, const std::uint8_t localIp[4],
                                  BootpMessage& reply) {
    std::memcpy(localIp_, localIp, 4);
    ReplyInputs inputs{newIp_, subnetMask_, router_, token_, hostName, {}};
    std::memcpy(inputs.localIp, localIp, 4);
    BuildReply(request, type, inputs, reply);
    if (type == DHCP_ACK) End(ExchangeEnding::acknowledged);
}
