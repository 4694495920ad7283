#!/usr/bin/env python3
"""Scripts in the Shell under U-Boot: a startup.nsh from the shell's own volume with a
loop, an if, a goto, a nested script ended by "exit /b", a redirection into a file that
type then shows, and an exit that ends the shell; then a script whose line fails, reported
with its line number."""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

STARTUP = "\r\n".join([
    "@echo -off",
    "for %a run (1 3)",
    "  echo pass %a",
    "endfor",
    'if %1 == "" then',
    "  echo no argument",
    "else",
    "  echo never",
    "endif",
    "goto end",
    "echo never",
    ":end",
    "fs0:\\inner.nsh x",
    "echo lasterror %lasterror%",
    "echo written by the script > fs0:\\out.txt",
    "type fs0:\\out.txt",
    "fs0:\\broken.nsh",
    "exit 0",
    "",
])
INNER = "echo inner %1\r\nexit /b 9\r\necho never\r\n"
BROKEN = "@echo -off\r\necho broken\r\nendfor\r\necho never\r\n"
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

with tempfile.TemporaryDirectory(prefix="shell-scripts.") as tmp:
    files = {"startup.nsh": STARTUP, "inner.nsh": INNER, "broken.nsh": BROKEN}
    options = []
    for name, text in files.items():
        with open(os.path.join(tmp, name), "w", newline="") as f:
            f.write(text)
        options += ["--add", f"{os.path.join(tmp, name)}=/{name}"]
    run = firmware.boot(SHELL, "-nomap", "-noversion", "-delay", "0", timeout=60, options=options)

lines = [ESCAPES.sub("", line) for line in run.lines]
checks.check("startup script ends the shell with exit 0", run.status == firmware.SUCCESS, run.message)
missing = firmware.missing_lines(lines, [
    "pass 1", "pass 2", "pass 3", "no argument", "inner x", "lasterror 0x9", "written by the script", "broken",
    "No matching 'For' for 'EndFor' statement found. Line: 3",
    "Script Error Status: Aborted (line number 3)",
])
checks.check("startup script lines print in order", missing is None,
             f"line not found (in order): {firmware.describe(missing)}\n" + "\n".join(lines) if missing else "")
checks.check("skipped lines do not run", "never" not in lines, "\n".join(lines))
checks.check("redirected output reaches the screen only through type",
             lines.count("written by the script") == 1, "\n".join(lines))

checks.finish()
