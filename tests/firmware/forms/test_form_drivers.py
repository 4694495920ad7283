#!/usr/bin/env python3
"""The form browser and Config Routing drivers under U-Boot: the shell's load starts both,
the forms probe finds their protocols and converts a block through Config Routing, and
shows its form through the browser when U-Boot's HII database takes forms packages.
U-Boot 2023.01 refuses them (NewPackageList answers Invalid Parameter for a list holding a
forms package, alone or with strings, and takes string packages): the probe then reports
that its form set was not published."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
ROUTING = firmware.image("platform/config_routing/ConfigRouting.efi")
BROWSER = firmware.image("platform/form_browser/FormBrowser.efi")
PROBE = firmware.image("tests/images/forms_probe/FormsProbe.efi")
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

checks = firmware.Checks()
missing = [path for path in (SHELL, ROUTING, BROWSER, PROBE) if not os.path.isfile(path)]
if missing:
    checks.check("images built", False, "missing " + ", ".join(missing))
    checks.finish()

# With forms accepted, the form is shown: Enter turns the widget on, F10 and y save.
keys = ("{wait \"> \"}fs0:\n{wait \"> \"}load ConfigRouting.efi FormBrowser.efi\n"
        "{wait \"> \"}FormsProbe.efi\n{wait \"hii: strings and forms: \"}{pause 500}")
adds = [f"--add={ROUTING}=/ConfigRouting.efi", f"--add={BROWSER}=/FormBrowser.efi", f"--add={PROBE}=/FormsProbe.efi"]
first = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=90,
                      keys=keys + "{wait \"> \"}exit\n", options=adds)
output = ESCAPES.sub("", first.output)
forms_taken = "hii: forms: Success" in output

checks.check("the shell's load starts both drivers", all(re.search(p, output) for p in (
    r"Image 'FS0:\\ConfigRouting\.efi' loaded at [0-9A-F]+ - Success",
    r"Image 'FS0:\\FormBrowser\.efi' loaded at [0-9A-F]+ - Success")), first.log)
checks.check("the probe finds Form Browser2 and Config Routing",
             "browser: Success" in output and "routing: Success" in output, first.log)
checks.check("Config Routing converts a block to a string and back", (
    "routing: GUID=8293a4b5c6d7e8f90a1b2c3d4e5f6071&NAME=0041&PATH=7fff0400&OFFSET=0&WIDTH=2&VALUE=3412 Success"
    in output and "routing: round trip kept the bytes" in output), first.log)
checks.check("U-Boot's HII database takes string packages", "hii: strings: Success" in output, first.log)

if not forms_taken:
    checks.check("a refused forms package leaves the probe without a form set",
                 "hii: forms: Invalid Parameter" in output and "hii: the form set was not published" in output,
                 first.log)
    print("# U-Boot's HII database refuses forms packages: the form is shown on the hosted machine only")
else:
    shown = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=90, options=adds,
                          keys=("{wait \"> \"}fs0:\n{wait \"> \"}load ConfigRouting.efi FormBrowser.efi\n"
                                "{wait \"> \"}FormsProbe.efi\n{wait \"Probe Page\"}\n{f10}{wait \"Y=Yes\"}y"
                                "{wait \"> \"}exit\n"))
    text = ESCAPES.sub("", shown.output)
    checks.check("the form is shown and its change saved", "Enable Widget" in text and "store: 1 1" in text,
                 shown.log)
checks.finish()
