#pragma once
// The port the server socket binds.
//
// A link-time seam: the program links app/server_port.cpp, which gives the DHCP server port 67.
// A benchmark that serves over loopback without the right to bind 67 links its own definition.

#include <cstddef>
#include <cstdint>

std::uint16_t ServerPort();

// The server socket's receive buffer, for the windows and the command line alike: a datagram
// longer than this arrives cut to it.
inline constexpr std::size_t kReceiveBufferSize = 2048;
