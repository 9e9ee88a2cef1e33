#pragma once
// The one road of every exchange: the server socket, the packet log, the cameras' live exchanges
// and their deadlines, in one place. The window's setup, the batch and the command line are its
// users: each starts exchanges, and is told of their labels and endings; what it shows of them,
// and what comes next, is its own.
//
// Nothing here waits. A datagram is logged, listed and handed to the exchange of its MAC at
// once; the pauses after an offer and the reply times are moments (NextWake) that the loop of
// the front end serves with Serve: the window's wake timer, the command line's poll.
//
// One thread owns the road. A user's callback may show a modal box, whose loop hands the road
// more datagrams and wakes: the road has settled its own books before it calls a user.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net.h"
#include "protocol/bootp_message.h"
#include "protocol/camera_exchange.h"

// How one camera's exchange ended, as its user is told.
struct ExchangeOutcome {
    std::string mac;
    std::string newIp;  // the order's address
    ExchangeEnding ending = ExchangeEnding::none;
    bool offered = false;              // the camera was offered its address before the ending
    Verdict verdict;                   // acknowledged or refused: the camera's verdict
    std::uint8_t otherServer[4] = {};  // timed out or otherServer: the server it turned to
};

// A user of the road: the one that started an exchange is told of it.
class ExchangeUser {
  public:
    // The progress label of camera `mac` (IDS_SETTING_ADDRESS at the offer, IDS_VERIFYING after
    // the first pause).
    virtual void Label(const std::string& mac, int labelId) = 0;
    // The exchange of `mac` has ended; the road holds nothing of it any more.
    virtual void Ended(const ExchangeOutcome& outcome) = 0;

  protected:
    ~ExchangeUser() = default;
};

// Work with deadlines of its own beside the exchanges (a batch's address checks, the command
// line's wait to hear a camera): the road wakes it as it wakes the exchanges.
class RoadTicker {
  public:
    // The next moment it wants Tick; kNeverWake for none.
    virtual ExchangeClock NextTick() const = 0;
    virtual void Tick(ExchangeClock now) = 0;

  protected:
    ~RoadTicker() = default;
};

// A compatible device heard: its MAC, the datagram's sender, the interface it arrived on, and
// the relay agent behind which it stands.
struct HeardDevice {
    const char* mac;
    const char* address;
    int interfaceIndex;
    const char* relay = "";  // the relay agent (giaddr) that forwarded it; "" on the PC's link
};

// For the tests: every road's clock moves on by `milliseconds`.
void AdvanceRoadClockForTest(ExchangeClock milliseconds);

class ExchangeRoad {
  public:
    ExchangeRoad();
    ~ExchangeRoad();
    ExchangeRoad(const ExchangeRoad&) = delete;
    ExchangeRoad& operator=(const ExchangeRoad&) = delete;

    // What the front end is told beside the exchanges' users.
    struct Events {
        // Every compatible datagram that no exchange took as its own: the device list.
        std::function<void(const HeardDevice& device)> heard;
        // The first datagram of any kind since the socket was opened.
        std::function<void()> firstDatagram;
        // After each datagram's handling, when the road is settled: a failed log write is told.
        std::function<void()> afterDatagram;
        // A reply could not go out: the server socket is closed and every exchange forgotten.
        // `text` says why, in the words of the reply's failure.
        std::function<void(const char* text)> replyFailed;
        // Asked just before the server socket is closed: nothing may watch a closed descriptor.
        std::function<void(SocketHandle)> unwatch;
        // The next wake has changed (an exchange started, stepped or ended): the front end arms
        // its timer for NextWake.
        std::function<void()> wakeChanged;
    };
    Events events;

    // --- The server socket ---
    enum class OpenFailure { none, socket, watch, broadcast, bind };
    struct Opened {
        OpenFailure failure = OpenFailure::none;
        int bindError = 0;    // bind: the error the bind left
        PortHolder holder{};  // bind: who holds the port, asked at once
    };
    // Opens the server socket on the DHCP server port: `watch` has the front end watch it (the
    // window's notifier; the command line's non-blocking mode), 0 when done. On a failure the
    // socket is closed again.
    Opened Open(const std::function<int(SocketHandle)>& watch);
    // Closes the server socket (unwatched first, events.unwatch); the exchanges stay.
    void Close();
    SocketHandle Socket() const { return socket_; }
    // Whether a datagram of any kind has reached the socket since it was opened.
    bool HeardAnything() const { return heardAnything_; }

    enum class Receive { handled, nothing, failed };
    // Receives one datagram, if one waits, and handles it. failed: the receive failed
    // (LastSocketError tells why); the socket stays open.
    Receive ReceiveOne();
    // One datagram as it arrived: logged, listed or handed to its camera's exchange.
    void Handle(const BootpMessage& message, const DatagramSource& sender);

    // --- The exchanges ---
    // Starts the exchange of `order.mac` now, for `user`. False when that camera has one already.
    bool Start(const ExchangeOrder& order, ExchangePolicy policy, ExchangeUser* user);
    // Stop for every exchange of `user`: one not yet offered anything ends at once (stopped),
    // one offered its address finishes.
    void Stop(ExchangeUser* user);
    // Forgets every exchange of `user` without telling it (the program's end); the secrets are
    // wiped.
    void Forget(ExchangeUser* user);
    // Forgets every exchange (a fatal failure).
    void ForgetAll();
    // Serves every deadline that has come: the exchanges' and the tickers'.
    void Serve();
    // The earliest moment Serve has work; kNeverWake when none.
    ExchangeClock NextWake() const;
    // Milliseconds from now to NextWake, 0 when it has come; kNeverWake stays.
    ExchangeClock WaitBeforeWake() const;
    ExchangeClock Now() const;

    bool HasExchange(const char* mac) const;
    // The exchanges of `user` still running, and of those the ones offered their address.
    int Running(const ExchangeUser* user) const;
    int Offered(const ExchangeUser* user) const;

    void AddTicker(RoadTicker* ticker);
    void RemoveTicker(RoadTicker* ticker);

  private:
    struct Live;
    Live* Find(const char* mac);
    // Carries out one step of `live`'s exchange; `arrival` is the datagram that made it (null
    // for a step of the time). False when the road failed (a reply that could not go out).
    bool Carry(Live& live, const ExchangeStep& step, const DatagramSource* arrival);
    bool SendReply(Live& live, const BootpMessage& request, std::uint8_t type,
                   const DatagramSource& arrival);
    void FailReply(const char* text);
    // Removes `mac`'s ended exchange, then tells its user.
    void Finish(const std::string& mac);
    void WakeChanged();

    SocketHandle socket_ = kNoSocket;
    bool heardAnything_ = false;
    std::vector<std::unique_ptr<Live>> live_;
    std::vector<RoadTicker*> tickers_;
    ExchangeClock toldWake_ = -1;  // the next wake the front end was last told of
};
