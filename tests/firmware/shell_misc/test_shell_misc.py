#!/usr/bin/env python3
"""The miscellaneous commands and the line editor of the Shell under U-Boot: echo, ver,
alias, cls and getmtc typed at the prompt, with a cursor edit and a recalled line."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

LINES = [
    "echo hello firmware",
    "ver -s",
    'alias -v hi "echo hi there"',
    "hi",
    "echo abc{left}{left}X",
    "cls -sfo",
    "getmtc",
    "{up}",
]
keys = "".join("{wait \"Shell> \"}" + line + "\n" for line in LINES) + "{wait \"Shell> \"}{noenter}"
# Nothing ends the shell's prompt loop here: the run ends at its time limit.
run = firmware.boot(SHELL, "-nomap", "-noversion", "-nostartup", keys=keys, timeout=25)
checks.check("shell misc session ran until the time limit", run.status == firmware.TIMEOUT, run.message)
# The line editor and the column-0 prints position the cursor with escape sequences.
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")
lines = [ESCAPES.sub("", line) for line in run.lines]
count = re.compile(r"[0-9A-F]{16}")
missing = firmware.missing_lines(lines, [
    "hello firmware",
    "2.2",
    "hi there",
    "aXbc",
    'ShellCommand,"cls"',
    re.compile(r'ConOutAttribInfo,"\d+","\d+","\d+"'),
    count,
    count,
])
checks.check("shell misc commands print their output", missing is None,
             f"line not found (in order): {firmware.describe(missing)}\n" + "\n".join(lines) if missing else "")
counts = [int(line, 16) for line in lines if count.fullmatch(line)]
checks.check("shell getmtc counts upward", len(counts) == 2 and counts[0] < counts[1], counts)

checks.finish()
