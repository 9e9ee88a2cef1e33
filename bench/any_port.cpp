// The benchmark's server port: one of the kernel's choosing, so that the receive path is
// measured over loopback without the right to bind 67 (the seam of app/server_port.h).
#include "app/server_port.h"

std::uint16_t ServerPort() {
    return 0;
}
