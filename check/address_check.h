#pragma once
// The address-in-use probe: four ICMP echo requests to the new address.

#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr std::size_t kEchoRequestSize = 44;

void FillEchoRequest(std::uint8_t* buffer, std::size_t length);
std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t length);
// 0 valid reply, 1 too short, 2 not an echo reply, 3 another identifier.
int CheckEchoReply(const std::uint8_t* bytes, std::size_t length);
// The raw socket's test of a datagram for one probe: the raw socket hands every check of this
// process a copy of every ICMP datagram, and all of them send the same identifier and the
// sequence numbers 0 to 3, so only the reply's IPv4 source tells whose it is. 0 the probe's
// reply: CheckEchoReply's 0, from `probed`, with a sequence number the probe has sent (0 to
// `lastSequence`: a late reply to an earlier attempt counts); else CheckEchoReply's 1 to 3 (1
// as well for an IPv4 header shorter than 20 bytes), 4 another source, 5 a sequence number
// not sent yet.
int CheckEchoReplyFrom(const std::uint8_t* bytes, std::size_t length, const std::uint8_t probed[4],
                       int lastSequence);
// 0 in use; 1 to 8 the probe could not run (1: neither the raw ICMP socket nor the system's
// echo service is open to this user; 7 through the echo service: all four attempts failed);
// 9 no reply in four attempts; 10 no reply, and a router told "host unreachable" for the
// address (through the raw socket).
int AddressProbe(const char* addressText);
// True when the received ICMP datagram (with its IPv4 header) is a "host unreachable" (type 3,
// code 1) for an ICMP datagram to `address`: the router that tells it asked ARP for the address
// and nobody answered.
bool IsHostUnreachableFor(const std::uint8_t* bytes, std::size_t length,
                          const std::uint8_t address[4]);

// What the echo attempts found out.
enum class EchoFinding {
    Reply,    // a host answered
    Silent,   // asked four times, and nobody answered
    NotMade,  // no echo check was made (no mechanism, every attempt failed, or the echo would
              // have left by another card than the camera's)
};
EchoFinding EchoFindingOf(int probeResult);

// What the questions to the local link (ARP) found out about the address.
enum class LinkAnswer {
    Answered,  // a host holds it now (or the PC itself does)
    Silent,    // asked, and nobody answered in time
    NotAsked,  // no question reached the link, or only old knowledge came back
};
// How long the link is given to answer, counted from the start of the check: the kernel's
// three solicitations one second apart are over by then, and the whole check still stays
// within the four seconds of the echo attempts.
inline constexpr unsigned kLinkWaitMs = 3000;
inline constexpr unsigned kLinkPollMs = 100;

enum class AddressUse { InUse, Free, Unchecked };
// The verdict from both checks: either one finding a holder means in use; a check that was
// made and heard nobody means free; no check at all is never taken for free.
AddressUse DecideAddressUse(EchoFinding echo, LinkAnswer link);
// The PC's interface whose subnet holds `address` (not a loopback one): its index, or 0 for
// none. *own is set when the address is one of the PC's own.
int LinkInterfaceOf(const std::uint8_t address[4], bool* own);
// True when `address` is one of the PC's own (as LinkInterfaceOf tells).
bool IsAddressOfThisPc(const std::uint8_t address[4]);

// What the check asks, and where: worked out before anything is sent.
struct AddressCheckPlan {
    bool own;            // the address is one of the PC's own: in use, nothing to ask
    bool echo;           // the echo is sent: it leaves by the camera's card, or that is unknown
    int linkInterface;   // the card whose link is asked (0: none)
    bool arpProbe;       // an ARP probe from 0.0.0.0 is tried on that card
    bool systemResolve;  // the system's own resolution reaches the address on that card
};
// `cameraInterface`: the card on which the camera was heard (0: unknown). The link asked is
// that card, else the one whose subnet holds the address; never a link without ARP.
// `behindRelay`: the camera stands behind a relay agent, on a network that no link of the PC
// reaches without a router: the echo goes through the route, and no link is asked, for ARP
// does not cross a router.
AddressCheckPlan PlanAddressCheck(const std::uint8_t address[4], int cameraInterface,
                                  bool behindRelay = false);
// The echo probe, with the camera's link asked alongside. Behind a relay only the echo is asked:
// a reply means in use, and anything else is no check made (the user is asked).
AddressUse CheckAddressUse(const char* addressText, int cameraInterface, bool behindRelay = false);

// The one rule for an address that no check could be made for (AddressUse::Unchecked): never
// taken for free, used only on the user's yes, asked once per run and kept for the rest of it.
// A run is what one consent lives for: a setup form's OK (so the form asks at every OK), a
// batch (asked once for all its cameras), a command line's run (its answer given beforehand with
// --unchecked). What a no leads to is the run's: back to the form, the batch ended, the camera
// left.
class UncheckedAddressConsent {
  public:
    UncheckedAddressConsent() = default;
    // The answer given before the run.
    explicit UncheckedAddressConsent(bool given) : answered_(true), yes_(given) {}
    // Whether an address the check found `use` may be handed out: a free one always, one in
    // use never, an unchecked one on the answer, which `ask` gives (true: yes) the first time
    // it is needed. Without `ask` an unanswered run says no.
    bool Allows(AddressUse use, const std::function<bool()>& ask);

  private:
    bool answered_ = false;
    bool yes_ = false;
};
