#include "app/other_server_advice.h"

#include <cstdio>

#include "platform/ui.h"
#include "protocol/bootp_message.h"
#include "res/resource.h"

void OtherServerAdvice(const std::uint8_t server[4], char (&advice)[256]) {
    char format[256] = {};
    LoadUiString(IDS_OTHER_SERVER, format, sizeof format);
    char address[kTextSize];
    AddressText(server, address);
    std::snprintf(advice, sizeof advice, format, address);
}
