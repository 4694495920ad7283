#!/usr/bin/env python3
"""The shared key file typed at the Shell under U-Boot: every line is one command, so the
shell runs each in turn and the closing exit ends it. efihost's integration tests type the
same file at the hosted shell and check the same lines."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shell_session.keys")

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()

run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=30, options=["--keys", KEYS])
checks.check_boot("each line runs as its own command and the closing exit ends the shell",
                 run, firmware.SUCCESS, ["typed alike", "[42]", "aXbc"])
checks.finish()
