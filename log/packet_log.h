#pragma once
// The packet log: a text record of every datagram received on the server socket and of every
// reply sent, in the file TORVA.LOG beside the executable. Best effort: every failure is silent.

#include <cstddef>
#include <memory>

#include "platform/net.h"
#include "protocol/bootp_message.h"

inline constexpr std::size_t kRecordBufferSize = 10240;

// A record put together in memory: one buffer of kRecordBufferSize bytes, its text always
// terminated within it.
struct LogRecord {
    char text[kRecordBufferSize];
    std::size_t length;
};
using LogRecordPtr = std::unique_ptr<LogRecord>;

// Writes the received-packet record of one datagram. 1 when the record buffer was not
// obtained, 0 otherwise (also when the file did not open).
int LogReceivedPacket(const BootpMessage& message, const DatagramSource& sender);

// Builds the sent-reply record of a reply about to be sent; null when no buffer was obtained.
LogRecordPtr BuildSentReplyRecord(const BootpMessage& reply);

// Adds the outcome line (1 sent, anything else failed) and appends the record to the file.
// 0 when written, -1 when the file did not open.
int AppendSentReplyRecord(LogRecordPtr record, int outcome);

// The dump of an option area, appended to `record`; `maskVendorData` hides the data of option 43.
void DumpOptionArea(LogRecord& record, const OptionArea& area, bool maskVendorData);
const char* OptionCodeName(std::uint8_t code);
const char* MessageTypeName(std::uint8_t type);

// The log's path (set at start-up) and its one flag, for start-up and for tests.
extern char logFilePath[260];
extern bool logStarted;
// Test hook: when set, the next record buffers are refused, as when memory runs out.
extern bool g_refuseLogBuffers;
