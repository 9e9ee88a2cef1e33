#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own and types each answer once its prompt has
appeared, as a user at a terminal would.

    prompt.py TRANSCRIPT PROMPT ANSWER [PROMPT ANSWER ...] -- COMMAND [ARGS ...]

What the terminal showed (the prompts, the echo of what was typed, the command's output) is
written to TRANSCRIPT. Exits with the command's exit code, or 124 when it took over 120 s.
"""
import os
import pty
import select
import sys
import time


def main():
    args = sys.argv[1:]
    split = args.index("--")
    transcript_path, pairs, command = args[0], args[1:split], args[split + 1:]
    answers = list(zip(pairs[0::2], pairs[1::2]))
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown = b""
    searched_from = 0
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        if answers:
            prompt = answers[0][0].encode()
            at = shown.find(prompt, searched_from)
            if at >= 0:
                searched_from = at + len(prompt)
                # The program switches the echo off after its prompt: a moment for it first.
                time.sleep(0.3)
                os.write(fd, answers[0][1].encode() + b"\n")
                answers.pop(0)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        open(transcript_path, "wb").write(shown)
        sys.exit(124)
    _, status = os.waitpid(pid, 0)
    open(transcript_path, "wb").write(shown)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
