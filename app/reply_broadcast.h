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
// A relay agent's port, to which the reply to a relayed request is sent (RFC 2131 4.1).
inline constexpr std::uint16_t kRelayAgentPort = 67;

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

// The host name for sname and the PC's address that a relay agent reached (`localIp`: the
// relayed request's destination, which the reply names as the server). False with the reason's
// text when the host name is missing.
bool FindRelayedReplyOrigin(const DatagramSource& arrival, char (&hostName)[256],
                            std::uint8_t localIp[4], char (&reason)[256]);

// Sends `reply` by unicast to the relay agent `agent`, port 67, from `serverSocket` (bound to the
// server's port 67, as the agent expects a server's reply to come), and records it in the packet
// log as BroadcastBuiltReply does.
bool SendBuiltReplyToAgent(SocketHandle serverSocket, const BootpMessage& reply,
                           const std::uint8_t agent[4], const char (&newIp)[kTextSize],
                           const char (&userName)[kTextSize], const char* sendFailure,
                           char* failure, std::size_t failureSize);
