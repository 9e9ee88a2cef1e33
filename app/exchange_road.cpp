#include "app/exchange_road.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/local_ip.h"
#include "app/reply_broadcast.h"
#include "app/server_port.h"
#include "check/address_check.h"
#include "log/packet_log.h"
#include "platform/system.h"
#include "protocol/device_tag.h"
#include "protocol/exchange.h"
#include "protocol/options.h"

namespace {

ExchangeClock testShift = 0;

// The system's tick count, 32 bits that wrap after 49 days, as a clock that does not wrap.
ExchangeClock SteadyNow() {
    static std::uint32_t last = TickCount();
    static ExchangeClock total = 0;
    const std::uint32_t now = TickCount();
    total += static_cast<std::uint32_t>(now - last);
    last = now;
    return total + testShift;
}

// A DHCPNAK is only recorded: the list branch reads option 53 with its own bound of 4 bytes, so
// a DHCPNAK whose option 53 holds more is listed as one without the option is.
bool IsListedNak(const TypeAndServer& kind) {
    constexpr int kListTypeCapacity = 4;
    return kind.haveType && kind.typeLength <= kListTypeCapacity && kind.type == DHCP_NAK;
}

}  // namespace

struct ExchangeRoad::Live {
    Live(const ExchangeOrder& order, ExchangeClock now, ExchangePolicy policy, ExchangeUser* owner)
        : exchange(order, now, policy), user(owner) {}
    CameraExchange exchange;
    ExchangeUser* user;
    bool offered = false;
    // Where the request held through the pauses came from: its acknowledgement leaves by that link.
    DatagramSource heldArrival{};
};

void AdvanceRoadClockForTest(ExchangeClock milliseconds) {
    testShift += milliseconds;
}

ExchangeRoad::ExchangeRoad() = default;

ExchangeRoad::~ExchangeRoad() {
    if (socket_ != kNoSocket) CloseSocket(socket_);
}

ExchangeClock ExchangeRoad::Now() const {
    return SteadyNow();
}

ExchangeRoad::Opened ExchangeRoad::Open(const std::function<int(SocketHandle)>& watch) {
    Opened opened;
    heardAnything_ = false;
    socket_ = OpenUdpSocket();
    if (socket_ == kNoSocket) {
        opened.failure = OpenFailure::socket;
        return opened;
    }
    if (watch && watch(socket_) != 0) {
        // The socket stays open for the exit path, as it always did.
        opened.failure = OpenFailure::watch;
        return opened;
    }
    if (EnableBroadcast(socket_) != 0) {
        opened.failure = OpenFailure::broadcast;
        return opened;
    }
    if (BindToPort(socket_, ServerPort()) != 0) {
        // Asked before anything else runs, while the error is the bind's and the holder holds.
        opened.failure = OpenFailure::bind;
        opened.bindError = LastSocketError();
        opened.holder = WhyPortUnavailable(ServerPort(), opened.bindError);
    }
    return opened;
}

void ExchangeRoad::Close() {
    if (socket_ == kNoSocket) return;
    if (events.unwatch) events.unwatch(socket_);
    CloseSocket(socket_);
    socket_ = kNoSocket;
}

ExchangeRoad::Receive ExchangeRoad::ReceiveOne() {
    if (socket_ == kNoSocket) return Receive::nothing;
    // What the receive left; only the datagram's own bytes are copied out of it, into a message
    // that is zero behind them.
    static std::array<std::uint8_t, kReceiveBufferSize> buffer;
    DatagramSource sender{};
    // A datagram longer than the buffer arrives cut to its first 2048 bytes and is handled like
    // any other: one oversized datagram from any host must not stop the tool.
    const int length = ReceiveDatagram(socket_, buffer.data(), buffer.size(), &sender);
    if (length == kNothingWaiting) return Receive::nothing;
    if (length < 0) return Receive::failed;
    if (!heardAnything_) {
        heardAnything_ = true;
        if (events.firstDatagram) events.firstDatagram();
    }
    BootpMessage message{};
    std::memcpy(&message, buffer.data(),
                std::min(static_cast<std::size_t>(length), sizeof message));
    Handle(message, sender);
    return Receive::handled;
}

ExchangeRoad::Live* ExchangeRoad::Find(const char* mac) {
    for (auto& live : live_)
        if (std::strcmp(live->exchange.Mac(), mac) == 0) return live.get();
    return nullptr;
}

bool ExchangeRoad::HasExchange(const char* mac) const {
    return std::any_of(live_.begin(), live_.end(), [mac](const auto& live) {
        return std::strcmp(live->exchange.Mac(), mac) == 0;
    });
}

void ExchangeRoad::Handle(const BootpMessage& message, const DatagramSource& sender) {
    const bool compatible = HasDeviceTag(message.options) == 1;
    // The record of the datagram is written before anything is done about it.
    LogReceivedPacket(message, sender, compatible);
    bool taken = false;
    bool handedOn = false;
    char mac[kTextSize] = {};
    if (compatible) {
        MacText(message, mac);
        if (Live* live = Find(mac)) {
            handedOn = true;
            const ExchangeClock now = Now();
            // The phase the datagram meets is the one of its moment: a pause that is over has
            // ended before the datagram is looked at. The reply time is the wake's alone: a
            // datagram that waited in the socket while it ran out came in time.
            bool alive = true;
            if (live->exchange.Phase() == ExchangePhase::pausingAfterOffer &&
                live->exchange.NextWake() <= now)
                alive = Carry(*live, live->exchange.HandleTime(now), nullptr);
            live = alive ? Find(mac) : nullptr;
            if (live) {
                const ExchangeStep step =
                    live->exchange.HandleDatagram(message, now, IsAddressOfThisPc);
                taken = step.action != ExchangeAction::none || step.holdArrival ||
                        step.ending == ExchangeEnding::refused;
                Carry(*live, step, &sender);
            }
        }
    }
    // Option 53 is read for the list only where no exchange took the datagram.
    if (compatible && !taken && events.heard && !IsListedNak(ReadTypeAndServer(message))) {
        char address[kTextSize];
        AddressText(sender.address, address);
        char relay[kTextSize] = {};
        if (IsRelayedRequest(message.giaddr.data(), sender)) {
            // The datagram comes from the agent: of the camera's own address it tells nothing.
            AddressText(message.giaddr.data(), relay);
            AddressText(message.ciaddr.data(), address);
        }
        events.heard({mac, address, sender.arrivalInterface, relay});
        // A camera heard may start its batch's exchange.
        handedOn = true;
    }
    if (events.afterDatagram) events.afterDatagram();
    // A datagram that no exchange saw and nobody was told of moves no deadline.
    if (handedOn) WakeChanged();
}

bool ExchangeRoad::Carry(Live& live, const ExchangeStep& step, const DatagramSource* arrival) {
    const std::string mac = live.exchange.Mac();
    if (step.holdArrival && arrival) live.heldArrival = *arrival;
    if (step.label != 0) live.user->Label(mac, step.label);
    if (step.action == ExchangeAction::sendOffer || step.action == ExchangeAction::sendAck) {
        const bool offer = step.action == ExchangeAction::sendOffer;
        // The acknowledgement of the request held through the pauses leaves by that request's link.
        const DatagramSource& from = arrival ? *arrival : live.heldArrival;
        if (!SendReply(live, *step.request, offer ? DHCP_OFFER : DHCP_ACK, from)) return false;
        if (offer) live.offered = true;
    }
    if (live.exchange.Phase() == ExchangePhase::done) {
        Finish(mac);
        return false;
    }
    return true;
}

bool ExchangeRoad::SendReply(Live& live, const BootpMessage& request, std::uint8_t type,
                             const DatagramSource& arrival) {
    const char* failure = type == DHCP_OFFER ? "Calling &sendto() failed for reply.(Err=%d)"
                                             : "Calling sendto() failed for reply.(Err=%d)";
    if (IsRelayedRequest(request.giaddr.data(), arrival)) {
        // Behind a relay: the reply goes back to the agent, which takes it on to the camera.
        char hostName[256] = {};
        std::uint8_t localIp[4] = {};
        char reason[256] = {};
        if (!FindRelayedReplyOrigin(arrival, hostName, localIp, reason)) {
            FailReply(reason);
            return false;
        }
        const std::array<std::uint8_t, 4> agent = request.giaddr;
        BootpMessage reply;
        live.exchange.BuildReplyTo(request, type, hostName, localIp, reply, agent.data());
        char text[256] = {};
        if (SendBuiltReplyToAgent(socket_, reply, agent.data(), live.exchange.NewIp(),
                                  live.exchange.UserName(), failure, text, sizeof text))
            return true;
        FailReply(text);
        return false;
    }
    char hostName[256] = {};
    std::uint8_t localIp[4] = {};
    ReplyRoute route{};
    char reason[256] = {};
    if (!FindReplyOrigin(arrival, hostName, localIp, route, reason)) {
        FailReply(reason);
        return false;
    }
    BootpMessage reply;
    live.exchange.BuildReplyTo(request, type, hostName, localIp, reply);
    char text[256] = {};
    if (BroadcastBuiltReply(reply, route, live.exchange.NewIp(), live.exchange.UserName(), failure,
                            text, sizeof text))
        return true;
    FailReply(text);
    return false;
}

void ExchangeRoad::FailReply(const char* text) {
    // Every failure of a reply is fatal: the sockets close, the exchanges end with the program.
    Close();
    live_.clear();
    if (events.replyFailed) events.replyFailed(text);
}

void ExchangeRoad::Finish(const std::string& mac) {
    std::size_t at = 0;
    while (at < live_.size() && mac != live_[at]->exchange.Mac()) ++at;
    if (at == live_.size()) return;
    std::unique_ptr<Live> ended = std::move(live_[at]);
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(at));
    const CameraExchange& exchange = ended->exchange;
    ExchangeOutcome outcome;
    outcome.mac = mac;
    outcome.newIp = exchange.NewIp();
    outcome.ending = exchange.Ending();
    outcome.offered = ended->offered;
    outcome.verdict = exchange.LastVerdict();
    std::memcpy(outcome.otherServer, exchange.OtherServer(), 4);
    ExchangeUser* user = ended->user;
    ended.reset();
    user->Ended(outcome);
}

bool ExchangeRoad::Start(const ExchangeOrder& order, ExchangePolicy policy, ExchangeUser* user) {
    if (HasExchange(order.mac)) return false;
    live_.push_back(std::make_unique<Live>(order, Now(), policy, user));
    WakeChanged();
    return true;
}

void ExchangeRoad::Stop(ExchangeUser* user) {
    std::vector<std::string> macs;
    for (const auto& live : live_)
        if (live->user == user) macs.emplace_back(live->exchange.Mac());
    for (const std::string& mac : macs)
        if (Live* live = Find(mac.c_str())) Carry(*live, live->exchange.HandleStop(), nullptr);
    WakeChanged();
}

void ExchangeRoad::Forget(ExchangeUser* user) {
    live_.erase(std::remove_if(live_.begin(), live_.end(),
                               [user](const auto& live) { return live->user == user; }),
                live_.end());
    WakeChanged();
}

void ExchangeRoad::ForgetAll() {
    live_.clear();
}

void ExchangeRoad::Serve() {
    // The front end's timer has gone off: it is armed anew whatever the next moment is.
    toldWake_ = -1;
    const ExchangeClock now = Now();
    // Each due exchange once: a step may start or end others, so the list is looked at anew.
    std::vector<std::string> due;
    for (const auto& live : live_)
        if (live->exchange.NextWake() <= now) due.emplace_back(live->exchange.Mac());
    for (const std::string& mac : due) {
        Live* live = Find(mac.c_str());
        if (live && live->exchange.NextWake() <= now)
            Carry(*live, live->exchange.HandleTime(now), nullptr);
    }
    const std::vector<RoadTicker*> tickers = tickers_;
    for (RoadTicker* ticker : tickers)
        if (std::find(tickers_.begin(), tickers_.end(), ticker) != tickers_.end() &&
            ticker->NextTick() <= now)
            ticker->Tick(now);
    WakeChanged();
}

ExchangeClock ExchangeRoad::NextWake() const {
    ExchangeClock next = kNeverWake;
    for (const auto& live : live_) next = std::min(next, live->exchange.NextWake());
    for (const RoadTicker* ticker : tickers_) next = std::min(next, ticker->NextTick());
    return next;
}

ExchangeClock ExchangeRoad::WaitBeforeWake() const {
    const ExchangeClock next = NextWake();
    if (next == kNeverWake) return kNeverWake;
    return std::max<ExchangeClock>(0, next - Now());
}

int ExchangeRoad::Running(const ExchangeUser* user) const {
    return static_cast<int>(std::count_if(live_.begin(), live_.end(),
                                          [user](const auto& live) { return live->user == user; }));
}

int ExchangeRoad::Offered(const ExchangeUser* user) const {
    return static_cast<int>(std::count_if(live_.begin(), live_.end(), [user](const auto& live) {
        return live->user == user && live->offered;
    }));
}

void ExchangeRoad::AddTicker(RoadTicker* ticker) {
    if (std::find(tickers_.begin(), tickers_.end(), ticker) == tickers_.end())
        tickers_.push_back(ticker);
    WakeChanged();
}

void ExchangeRoad::RemoveTicker(RoadTicker* ticker) {
    tickers_.erase(std::remove(tickers_.begin(), tickers_.end(), ticker), tickers_.end());
}

void ExchangeRoad::WakeChanged() {
    // Told when the moment has changed, also from within a box's loop that a user's callback
    // runs: the exchanges of the other cameras go on meanwhile.
    const ExchangeClock next = NextWake();
    if (next == toldWake_) return;
    toldWake_ = next;
    if (events.wakeChanged) events.wakeChanged();
}
