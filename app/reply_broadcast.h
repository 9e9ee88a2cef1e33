#pragma once
// A reply to the target camera put on the wire: built from its request and the provisioning
// state, broadcast out of the link the request came in by, and recorded in the packet log.
// Shared by the windows' road (app/provisioning) and the command line (cli/), so that both put
// the same bytes on the wire and the same records in the log.

#include <cstdint>
#include <functional>

#include "platform/net.h"
#include "protocol/bootp_message.h"
#include "protocol/camera_exchange.h"  // the pauses after an offer

// The camera's port, to which every reply is broadcast.
inline constexpr std::uint16_t kClientPort = 68;

// A pause of `milliseconds` in all that does `meanwhile` (when given) first: work that would
// wait anyway, such as the next camera's address check. Work that takes longer makes it longer.
void PauseDoing(unsigned milliseconds, const std::function<void()>& meanwhile);

// Told of a reply that could not go out: the reply socket (kNoSocket when none was open yet;
// the callee closes it) and the text that says why. A failed send's log record is written after
// this returns.
using ReplyFailure = std::function<void(SocketHandle replySocket, const char* text)>;

// Builds the reply of `type` (DHCP_OFFER or DHCP_ACK) to `request` for the provisioning in
// g_state, notes the PC's address it names (NoteLocalIp) and broadcasts it. `sendFailure` is the
// format of the text of a failed send (its %d the socket error). True when it was sent; false
// after `failed` was told why.
bool BroadcastReply(const BootpMessage& request, std::uint8_t type, const DatagramSource& arrival,
                    const char* sendFailure, const ReplyFailure& failed);
