#pragma once
// The packet log: a text record of every datagram received on the server socket and of every
// reply sent, in the file TORVA.LOG (its path is set at start-up). Best effort: a record that
// cannot be written is dropped; only the first such record of a run is told (TakeFirstLogFailure).

#include <cstddef>
#include <memory>

#include "platform/net.h"
#include "platform/system.h"
#include "protocol/bootp_message.h"

inline constexpr std::size_t kRecordBufferSize = 10240;

// A record put together in memory: one buffer of kRecordBufferSize bytes, its text always
// terminated within it. Its lines end in CR LF, as they reach the file.
struct LogRecord {
    char text[kRecordBufferSize];
    std::size_t length;
};
using LogRecordPtr = std::unique_ptr<LogRecord>;

// Writes the received-packet record of one datagram. 1 when the record buffer was not
// obtained, 0 otherwise (also when the file did not open). The verdict line tells whether the
// message carries the device tag (`compatible`: HasDeviceTag said so).
int LogReceivedPacket(const BootpMessage& message, const DatagramSource& sender, bool compatible);

// Builds the sent-reply record of a reply about to be sent, which hands the camera `newIp` for
// the user `userName`; null when no buffer was obtained.
LogRecordPtr BuildSentReplyRecord(const BootpMessage& reply, const char (&newIp)[kTextSize],
                                  const char (&userName)[kTextSize]);

// Adds the outcome line (1 sent, anything else failed) and appends the record to the file.
// 0 when written, -1 when the file did not open.
int AppendSentReplyRecord(LogRecordPtr record, int outcome);

// The dump of an option area, appended to `record`; `maskVendorData` hides the data of option 43.
void DumpOptionArea(LogRecord& record, const OptionArea& area, bool maskVendorData);
const char* OptionCodeName(std::uint8_t code);
const char* MessageTypeName(std::uint8_t type);

// The file the log writes to, set at start-up (an empty path: no log); a path that does not
// fit kPathSize - 1 characters leaves none. The next received record starts the file afresh.
void UsePacketLogFile(const char* path);

// The path of the log once per run: at the first record that did not reach the file (a path
// set), so that the user is told once. Null before that and ever after; the records are
// dropped silently either way.
const char* TakeFirstLogFailure();

// How many records of this run did not reach the file whole since UsePacketLogFile: the file
// would not open, or a write or its close failed (a full disk, a device that takes nothing).
// 0 without a path.
int LostLogRecords();
// Why that first record did not reach the file, as the system told it; FileFault::None before
// it, and again from the next UsePacketLogFile.
struct LogFault {
    FileFault fault = FileFault::None;
    int code = 0;  // the system's error number
};
LogFault FirstLogFault();
