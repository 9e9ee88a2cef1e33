#pragma once
// What the command line needs of the system beyond the core's seam: the terminal, Ctrl+C, a
// wait for the server socket, the password's sources and the clock's wall time. Implemented in
// platform/posix/posix_console.cpp.

#include <cstddef>
#include <string>

#include "platform/net.h"

enum class Stream { Input, Output, Error };
bool IsTerminal(Stream stream);

// From now on the first Ctrl+C (SIGINT) or SIGTERM is counted, for the run to end at its next
// safe point; a second one ends the program at once with exit code 130, after one line on
// standard error. The packet log is never cut by it: each record is one write.
void CatchInterrupts();
// How many have come (0 or 1; after a second one the program is gone).
int InterruptsSeen();

// Makes every receive on `socket` return at once when nothing waits (ReceiveDatagram then gives
// kNothingWaiting), as the windows' watched socket does; on Windows a socket that no window
// watches would block. 0 on success.
int StopBlocking(SocketHandle socket);

// Waits until a datagram waits on `socket`, at most `milliseconds`. 1: one waits; 0: the time
// passed or a signal came first; -1: the wait failed.
int WaitReadable(SocketHandle socket, unsigned milliseconds);

// The password, read without echo from the terminal after `prompt` on it. False when there is
// no terminal or nothing could be read (end of input, Ctrl+D).
bool ReadSecretFromTerminal(const char* prompt, std::string& secret);
// A line typed at the terminal after `prompt`, with echo. False as above.
bool ReadLineFromTerminal(const char* prompt, std::string& line);
// The first line of standard input, without its line end. False at end of input without any
// character.
bool ReadLineFromStandardInput(std::string& line);
// The first line of the file at `path`, which must be a regular file of this user that no one
// else may read or write (like an ssh key). False with the reason in `why` otherwise.
bool ReadOwnerOnlyFile(const char* path, std::string& line, std::string& why);

// The local time as "2026-12-31 17:57:12", for lines on a standard error that is no terminal.
void WallClockText(char (&text)[32]);
