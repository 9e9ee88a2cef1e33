#pragma once
// What the command line needs of the system beyond the core's seam: the terminal, Ctrl+C, a
// wait for the server socket, the password's sources, the files of a run and the clock's wall time.
// Implemented in platform/posix/posix_console.cpp.

#include <cstddef>
#include <cstdio>
#include <string>

#include "cli/first_line.h"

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

// The password, read without echo from the terminal after `prompt` on it: the first line typed,
// at most `most` bytes (cli/first_line.h). LineEnd::Nothing also when there is no terminal.
LineEnd ReadSecretFromTerminal(const char* prompt, std::size_t most, std::string& secret);
// A line typed at the terminal after `prompt`, with echo, as above.
LineEnd ReadLineFromTerminal(const char* prompt, std::size_t most, std::string& line);
// The first line of standard input, at most `most` bytes. Read in blocks; where standard input
// is a file, what was read past the line end is given back (the offset set behind the line).
LineEnd ReadLineFromStandardInput(std::size_t most, std::string& line);
// The first line of the file at `path`, which must be a regular file of this user that no one
// else may read or write (like an ssh key). False with the reason in `why` otherwise; true
// with how the line's read ended in `end`.
bool ReadOwnerOnlyFile(const char* path, std::size_t most, std::string& line, LineEnd& end,
                       std::string& why);

// The whole of the regular file at `path`, at most `most` bytes, read in blocks. It is opened
// without blocking and judged by what was opened: a fifo, a device or a folder is refused, as is
// a file larger than `most`, before it is read. False with the reason in `why`.
bool ReadRegularFile(const char* path, std::size_t most, std::string& text, std::string& why);
// The file at `path` opened for writing from its start, made when missing: a regular file only,
// opened without blocking and judged by what was opened (a fifo or a device is refused before
// anything is cut or written). Binary: nothing is converted. Null with the reason in `why`.
std::FILE* CreateRegularFile(const char* path, std::string& why);
// Whether a file of the program may be written at `path`: true when nothing is there yet or a
// regular file is; false with the reason in `why` for a fifo, a device or a folder.
bool MayBeRegularFile(const char* path, std::string& why);

// The local time as "2026-12-31 17:57:12", for lines on a standard error that is no terminal.
void WallClockText(char (&text)[32]);
