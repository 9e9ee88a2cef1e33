#pragma once
// One camera's exchange, from the order that names it to its ending, as an object without I/O
// and without a clock of its own. What comes in: a datagram of its camera, the time, Stop. What
// goes out: what the road is to do now (a label, the offer, the acknowledgement, the ending and
// its reason) and the moment at which it wants to be woken next. Nothing in it waits: the pauses
// after the offer are moments it names, which the road's loop serves as deadlines, so that one
// thread can serve many cameras, the list and the log at once.
//
// The camera sees what it has always seen: the offer at once, then 3 s and 10 s of pauses in
// which its DHCPREQUEST is held, not answered, and the acknowledgement only when the pauses are
// over, never earlier than 13 s after the offer.

#include <cstdint>

#include "protocol/bootp_message.h"
#include "protocol/exchange.h"
#include "res/resource.h"

// Milliseconds of a steady clock; the road gives the exchange its own reading of it.
using ExchangeClock = std::int64_t;
inline constexpr ExchangeClock kNeverWake = INT64_MAX;

// The pauses after an offer: the camera takes its time to judge it and to ask again.
inline constexpr unsigned kPauseAfterOfferMs = 3000;
inline constexpr unsigned kPauseWhileVerifyingMs = 10000;

enum class ExchangePhase {
    awaitingDiscover,   // the order is taken: the camera's DHCPDISCOVER is offered the address
    pausingAfterOffer,  // the offer is out: the camera judges it; its DHCPREQUEST is held
    awaitingRequest,    // the pauses are over: the camera's DHCPREQUEST is answered
    done,               // ended (Ending() says how); the credentials are wiped
};

enum class ExchangeEnding {
    none,          // not ended yet
    acknowledged,  // the acknowledgement went out: the camera takes its new address
    refused,       // the camera's DHCPREQUEST refused the credentials, or was invalid
    timedOut,      // the camera was not answered within the reply time
    otherServer,   // the camera's DHCPREQUEST named another server (ends at once where the
                   // policy says so; else the time-out names it)
    stopped,       // Stop came before the camera was offered anything
};

// What the user typed and the settings file gives. Each text holds at most 79 characters.
struct ExchangeOrder {
    const char* mac;
    const char* newIp;
    const char* userName;
    const char* password;
    const char* subnetMask;
    const char* router;
};

struct ExchangePolicy {
    // A camera that named another server never asks this PC again: end at once (the batch and
    // the command line), or wait for the reply time and name the server then (the window).
    bool endWhenOtherServerNamed = false;
};

enum class ExchangeAction {
    none,
    sendOffer,  // build the DHCPOFFER to `request` (BuildReplyTo) and send it
    sendAck,    // build the DHCPACK to `request` (BuildReplyTo) and send it
};

// What the road is to do, in this order: show the label, build and send the reply to the
// request, then report the ending.
struct ExchangeStep {
    int label = 0;  // the progress label to show (IDS_SETTING_ADDRESS, IDS_VERIFYING), or 0
    ExchangeAction action = ExchangeAction::none;
    const BootpMessage* request = nullptr;  // what the reply answers; valid until the next call
    bool holdArrival = false;  // the datagram just given is held: keep where it came from,
                               // the acknowledgement goes out by its link
    ExchangeEnding ending = ExchangeEnding::none;
    Verdict verdict;                   // acknowledged or refused: the camera's verdict
    std::uint8_t otherServer[4] = {};  // timed out or otherServer: the server it turned to
};

class CameraExchange {
  public:
    // The order is taken at `now`: the camera's DHCPDISCOVER is awaited, the reply time
    // (REPLY_TIMER_MS) runs.
    CameraExchange(const ExchangeOrder& order, ExchangeClock now, ExchangePolicy policy = {});
    ~CameraExchange();
    CameraExchange(const CameraExchange&) = delete;
    CameraExchange& operator=(const CameraExchange&) = delete;

    // A datagram of a compatible device, at `now`. Another camera's datagram changes nothing.
    // `isOwnAddress` tells whether a server that the DHCPREQUEST names is one of this PC's.
    // The road serves HandleTime at NextWake before it hands over a datagram that came later,
    // so that the phase the datagram meets is the one of its moment.
    ExchangeStep HandleDatagram(const BootpMessage& message, ExchangeClock now,
                                OwnAddressTest isOwnAddress);
    // The time has come to `now`: the pauses end, the reply time runs out.
    ExchangeStep HandleTime(ExchangeClock now);
    // The user stopped: an exchange that has offered nothing yet ends at once; one whose camera
    // was offered its address finishes, since the camera holds the credentials already.
    ExchangeStep HandleStop();

    // The reply of the last step is built: its inputs are the order's and the PC's address
    // `localIp`, which the camera's DHCPREQUEST must name. `relayAgent` is the giaddr of a
    // relayed request (null or 0.0.0.0 for a camera on the PC's link): the reply keeps it, and
    // where the order gives no router the agent is the camera's router. An acknowledgement
    // built ends the exchange and wipes the credentials.
    void BuildReplyTo(const BootpMessage& request, std::uint8_t type, const char* hostName,
                      const std::uint8_t localIp[4], BootpMessage& reply,
                      const std::uint8_t* relayAgent = nullptr);

    ExchangePhase Phase() const { return phase_; }
    ExchangeEnding Ending() const { return ending_; }
    bool StopRequested() const { return stopRequested_; }
    // The moment the exchange wants HandleTime, kNeverWake when done.
    ExchangeClock NextWake() const;
    const char* Mac() const { return mac_; }
    const char (&NewIp() const)[kTextSize] { return newIp_; }
    const char (&UserName() const)[kTextSize] { return userName_; }
    // The camera's verdict, once its DHCPREQUEST was judged.
    const Verdict& LastVerdict() const { return verdict_; }
    // The server the camera turned to instead of this PC (0.0.0.0: none).
    const std::uint8_t* OtherServer() const { return otherServer_; }
    // For the tests of the wipe: the secrets as they stand.
    const char* PasswordForTest() const { return password_; }
    const char* TokenForTest() const { return token_; }

  private:
    // The camera's DHCPREQUEST that names this PC, once the pauses are over: its verdict read,
    // an accepted one acknowledged, a refused one the ending.
    ExchangeStep CheckVerdict(const BootpMessage& request);
    ExchangeStep End(ExchangeEnding ending);
    void Forget();

    ExchangePolicy policy_;
    ExchangePhase phase_ = ExchangePhase::awaitingDiscover;
    ExchangeEnding ending_ = ExchangeEnding::none;
    ExchangeClock replyDeadline_ = 0;
    ExchangeClock offeredAt_ = 0;
    bool verifyingShown_ = false;
    bool stopRequested_ = false;
    // The DHCPREQUEST that came during the pauses, answered when they end.
    bool holding_ = false;
    BootpMessage held_{};
    // The other server named before any request that names this PC (0.0.0.0: none).
    bool otherServerFirst_ = false;
    std::uint8_t otherServer_[4] = {};
    std::uint8_t localIp_[4] = {};
    Verdict verdict_;
    char mac_[kTextSize] = {};
    char newIp_[kTextSize] = {};
    char userName_[kTextSize] = {};
    char password_[kTextSize] = {};
    char token_[kTextSize] = {};
    char subnetMask_[kTextSize] = {};
    char router_[kTextSize] = {};
};
