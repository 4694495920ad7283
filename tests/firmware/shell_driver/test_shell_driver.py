#!/usr/bin/env python3
"""The driver-model display commands under U-Boot, over U-Boot's own handle database: dh,
dh -v on a few handles, devices, drivers, devtree and openinfo end with status 0 and show
its block, file-system, console and network handles. The network card sits on a QEMU hub
with nothing else on it: no frame leaves the machine."""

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

COMMANDS = ["dh", "dh -v 1", "dh -v 2", "dh -d 3", "devices", "drivers", "devtree", "devtree -d",
            "openinfo 1", "dh -p BlockIO", "dh -p SimpleNetwork", "dh -sfo"]
ISOLATED_CARD = ["--qemu-arg=-netdev", "--qemu-arg=hubport,id=n0,hubid=0",
                 "--qemu-arg=-device", "--qemu-arg=virtio-net-device,netdev=n0"]
keys = "".join("{wait \"Shell> \"}" + line + "\n{wait \"Shell> \"}echo %lasterror%\n" for line in COMMANDS)
keys += "{wait \"Shell> \"}{noenter}"
run = firmware.boot(SHELL, "-nomap", "-noversion", "-nostartup", keys=keys, timeout=60, options=ISOLATED_CARD)
checks.check("driver commands session ran until the time limit", run.status == firmware.TIMEOUT, run.message)
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")
lines = [ESCAPES.sub("", line) for line in run.lines]
transcript = "\n".join(lines)


def output_of(command):
    """The lines after the prompt line of command, up to the next prompt."""
    out = []
    for i, line in enumerate(lines):
        if line == "Shell> " + command:
            for following in lines[i + 1:]:
                if following.startswith("Shell> "):
                    break
                out.append(following)
            break
    return out


statuses = [line for line in lines if re.fullmatch(r"0x[0-9A-F]+", line)]
checks.check("every driver command ends with status 0", statuses == ["0x0"] * len(COMMANDS),
             f"statuses {statuses}\n{transcript}")


def has(command, pattern):
    return any(re.search(pattern, line) for line in output_of(command))


dh_rows = [line for line in output_of("dh") if re.match(r"^[0-9A-F]{2}: ", line)]
checks.check("dh lists every handle with a number",
             output_of("dh")[:1] == ["Handle dump"] and len(dh_rows) >= 4, transcript)
for protocol in ("BlockIO", "SimpleFileSystem", "SimpleTextOut", "DevicePath"):
    checks.check(f"dh shows {protocol}", has("dh", r"\b" + protocol + r"\b"), transcript)
for number in ("1", "2"):
    out = output_of(f"dh -v {number}")
    checks.check(f"dh -v {number} shows the handle and its interfaces",
                 bool(out) and re.match(rf"^0{number}: [0-9A-F]+$", out[0]) is not None and
                 any(re.search(r"\([0-9A-F]+\)$", line) for line in out[1:]), transcript)
checks.check("dh -d shows a handle", has("dh -d 3", r"^03: "), transcript)
checks.check("devices shows its heading",
             output_of("devices")[3:4] == ["CTRL E G G #P #D #C  Device Name"], transcript)
checks.check("drivers shows U-Boot's driver binding",
             has("drivers", r"^ *[0-9A-F]+ [0-9A-F]{8} [BD?] [X-] [X-] "), transcript)
checks.check("devtree shows the roots by name",
             has("devtree", r"^ Ctrl\[[0-9A-F]{2}\] \S"), transcript)
checks.check("devtree -d shows device paths",
             has("devtree -d", r"^ Ctrl\[[0-9A-F]{2}\] (VenHw|PciRoot)\("), transcript)
checks.check("openinfo shows the handle and its protocols",
             has("openinfo 1", r"^Handle 01 \([0-9A-F]+\)$") and has("openinfo 1", r"^DevicePath$"), transcript)
checks.check("dh -p lists the block devices",
             output_of("dh -p BlockIO")[:1] == ["Handle dump by protocol 'BlockIO'"] and
             has("dh -p BlockIO", r"^[0-9A-F]{2}: .*BlockIO"), transcript)
checks.check("dh -p lists the network card with its MAC path",
             has("dh -p SimpleNetwork", r"^[0-9A-F]{2}: SimpleNetwork DevicePath\(.*MAC\([0-9A-F]{12},0x1\)\)"),
             transcript)
checks.check("devtree shows the network card", has("devtree -d", r"/MAC\([0-9A-F]{12},0x1\)$"), transcript)
checks.check("dh -sfo writes records", has("dh -sfo", r"^HandlesInfo, DriverName, ControllerName, [0-9A-F]{2}, DevPath, "),
             transcript)

checks.finish()
