#pragma once
// The optional settings file (its path set at start-up): subnet mask and router for the replies.

#include <cstddef>

#include "platform/system.h"
#include "protocol/bootp_message.h"

inline constexpr std::size_t kSectionSize = 80;  // at most 79 characters

// Where the settings are read: the file and its section, set at start-up (empty: none, every
// value its default). A text that does not fit its buffer leaves both empty.
void UseSettingsFile(const char* path, const char* section);

// 1 for exactly three dots splitting four parts of 1 to 3 ASCII digits, each at most 255.
int IsDottedQuad(const char* text);
// Leading one bits of a mask part (0, 128, 192, ... 255), -1 for any other value.
int MaskOctetBits(int value);
// 1 when a dotted quad is a contiguous subnet mask.
int IsContiguousMask(const char* text);
// 1 when a text is a subnet mask the settings file may give: a dotted quad that is a contiguous
// mask and not "255.255.255.255" ("0.0.0.0", no mask, is one).
int IsUsableSubnetMask(const char* text);
// Each writes the accepted value, or "0.0.0.0", into `destination` (80 bytes). Always 0.
int ReadSubnetMask(char (&destination)[kTextSize]);
int ReadRouter(char (&destination)[kTextSize]);
