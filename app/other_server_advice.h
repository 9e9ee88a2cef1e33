#pragma once
// What the user is told of a camera that turned to another DHCP server: the window after the
// time-out and in the batch's summary, the command line in its result.

#include <cstdint>

// The advice IDS_OTHER_SERVER, naming `server`, the DHCP server the camera turned to, in the
// user interface language.
void OtherServerAdvice(const std::uint8_t server[4], char (&advice)[256]);
