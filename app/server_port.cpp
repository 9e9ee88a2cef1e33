#include "app/server_port.h"

std::uint16_t ServerPort() {
    return 67;
}
