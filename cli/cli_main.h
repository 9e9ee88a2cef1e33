#pragma once
// The entry of `torva list` and `torva provision`: reads the arguments, the plan and the
// credentials, then runs. Returns the exit code (cli/command_line.h).

// `command` is the name the program is known by ("torva", or "torva-cli" on Windows), for the
// usage and the hint to --help.
int RunCommandLine(int argc, const char* const* argv, const char* command);
