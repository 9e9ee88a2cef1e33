#pragma once
// Test seam: what the packet log holds of its run, for the tests that check where and how it
// writes. The product never includes this header.

// The path UsePacketLogFile kept (empty: no log).
const char* PacketLogPath();
// True once a received record has started the file, until an open of it fails: a received
// record then appends instead of starting it afresh.
bool PacketLogStarted();
