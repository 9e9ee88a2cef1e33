#pragma once
// A reply to a camera put on the wire: broadcast out of the link its request came in by, and
// recorded in the packet log. The one road (app/exchange_road) builds the reply from the
// camera's exchange and sends it here, for the window, the batch and the command line alike.

#include <cstddef>
#include <cstdint>

#include "platform/net.h"
#include "protocol/bootp_message.h"

// The camera's port, to which every reply is broadcast.
inline constexpr std::uint16_t kClientPort = 68;

// The host name for sname and the PC's address on the request's link (`localIp`, which the reply
// names as the server) with the way out. False with the reason's text when either is missing.
bool FindReplyOrigin(const DatagramSource& arrival, char (&hostName)[256], std::uint8_t localIp[4],
                     ReplyRoute& route, char (&reason)[256]);

// Broadcasts `reply` by `route` and records it in the packet log as handing `newIp` to the user
// `userName`. `sendFailure` is the format of the text of a failed send (its %d the socket
// error). True when it was sent; false with the text that says why in `failure`.
bool BroadcastBuiltReply(const BootpMessage& reply, const ReplyRoute& route,
                         const char (&newIp)[kTextSize], const char (&userName)[kTextSize],
                         const char* sendFailure, char* failure, std::size_t failureSize);
