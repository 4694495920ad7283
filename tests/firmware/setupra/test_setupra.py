#!/usr/bin/env python3
"""Setupra under U-Boot, started from the shell after the form browser and Config Routing
drivers: it shows its front page through the browser, or, where the firmware's HII
database refuses forms packages (U-Boot 2023.01 does), says so and returns."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
ROUTING = firmware.image("platform/config_routing/ConfigRouting.efi")
BROWSER = firmware.image("platform/form_browser/FormBrowser.efi")
SETUPRA = firmware.image("setup/setupra/Setupra.efi")
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

checks = firmware.Checks()
missing = [path for path in (SHELL, ROUTING, BROWSER, SETUPRA) if not os.path.isfile(path)]
if missing:
    checks.check("images built", False, "missing " + ", ".join(missing))
    checks.finish()

adds = [f"--add={ROUTING}=/ConfigRouting.efi", f"--add={BROWSER}=/FormBrowser.efi",
        f"--add={SETUPRA}=/Setupra.efi"]
keys = ("{wait \"> \"}fs0:\n{wait \"> \"}load ConfigRouting.efi FormBrowser.efi\n"
        "{wait \"> \"}Setupra.efi\n{wait \"Setupra\"}{pause 1500}")
run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=90, options=adds,
                    keys=keys + "{wait \"> \"}echo back %lasterror%\n{wait \"> \"}exit\n")
output = ESCAPES.sub("", run.output)
refused = "does not take the front page's forms package" in output

checks.check("the shell's load starts both drivers", all(re.search(p, output) for p in (
    r"Image 'FS0:\\ConfigRouting\.efi' loaded at [0-9A-F]+ - Success",
    r"Image 'FS0:\\FormBrowser\.efi' loaded at [0-9A-F]+ - Success")), run.log)
if refused:
    checks.check("a refused forms package is named and Setupra returns success",
                 "Setupra: this firmware's HII database does not take the front page's forms package" in output
                 and "back 0x0" in output, run.log)
    print("# U-Boot's HII database refuses forms packages: the front page is shown on the hosted machine only")
else:
    checks.check("the front page is shown", "Select Language" in output and "Continue" in output, run.log)
checks.finish()
