#pragma once
// The entry of `torva list` and `torva provision`: reads the arguments, the plan and the
// credentials, then runs. Returns the exit code (cli/command_line.h).

// `command` is the name the program is known by ("torva", or "torva-cli" on Windows), for the
// usage and the hint to --help.
int RunCommandLine(int argc, const char* const* argv, const char* command);

// The entry of a program that has the command line alone (torva-cli.exe; torva built without
// Qt): its modes, --help or -h (`about`, then the usage) and --version; anything else is refused
// with `refusal` and the usage on standard error, exit kExitUsage.
int RunCommandLineProgram(int argc, const char* const* argv, const char* command, const char* about,
                          const char* refusal);
