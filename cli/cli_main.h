#pragma once
// The entry of `torva list` and `torva provision`: reads the arguments, the plan and the
// credentials, then runs. Returns the exit code (cli/command_line.h).

int RunCommandLine(int argc, const char* const* argv);
