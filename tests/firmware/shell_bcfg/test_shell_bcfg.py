#!/usr/bin/env python3
"""bcfg under U-Boot: a boot option added at the prompt is written to U-Boot's variable
store (ubootefi.var on the test disk) and is still listed after the machine restarts from
that disk; it is then renamed, given optional data and removed again."""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()


def session(lines, options):
    keys = "".join("{wait \"Shell> \"}" + line + "\n" for line in lines)
    run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=60, keys=keys, options=options)
    run.output = "\n".join(ESCAPES.sub("", line) for line in run.lines)
    return run


with tempfile.TemporaryDirectory(prefix="shell-bcfg.") as tmp:
    loader = os.path.join(tmp, "loader.efi")
    with open(loader, "wb") as f:
        f.write(b"MZ not really an image")
    disk = os.path.join(tmp, "disk.img")

    first = session(['bcfg boot add 99 fs0:\\EFI\\test\\loader.efi "Firmware test option"', "bcfg boot dump", "exit"],
                    ["--keep-disk", disk, "--add", f"{loader}=/EFI/test/loader.efi"])
    checks.check_boot("bcfg adds a boot option under U-Boot", first, firmware.SUCCESS, [
        re.compile(r"Target = [0-9A-F]{4}\."),
        re.compile(r"bcfg: Add Boot[0-9A-F]{4} as [0-9a-fA-F]+"),
        re.compile(r"Option: [0-9A-F]{2}\. Variable: Boot[0-9A-F]{4} *"),
        "  Desc    - Firmware test option",
        re.compile(r"  DevPath - .*\\EFI\\test\\loader\.efi"),
        "  Optional- N",
    ])
    added = re.search(r"bcfg: Add (Boot[0-9A-F]{4}) as ([0-9a-fA-F]+)", first.output)

    name = added[1] if added else "Boot????"
    position = int(added[2], 16) if added else 0
    second = session(["bcfg boot dump -v", f'bcfg boot mod {position:x} "Renamed option"',
                      f'bcfg boot -opt {position} ^"quiet^"', "bcfg boot dump -v", "exit"], ["--disk", disk])
    checks.check_boot("the option is still listed after the machine restarts", second, firmware.SUCCESS, [
        re.compile(r"Option: [0-9A-F]{2}\. Variable: " + re.escape(name) + " *"),
        "  Desc    - Firmware test option",
        re.compile(r"  DevPath - .*\\EFI\\test\\loader\.efi"),
    ])
    checks.check_boot("bcfg mod and -opt change the option under U-Boot", second, firmware.SUCCESS, [
        re.compile(r"Option: [0-9A-F]{2}\. Variable: " + re.escape(name) + " *"),
        "  Desc    - Renamed option",
        re.compile(r"  DevPath - .*\\EFI\\test\\loader\.efi"),
        "  Optional- Y",
        re.compile(r"  00000000: 71 00 75 00 69 00 65 00-74 00 00 00 +\*q\.u\.i\.e\.t\.\.\.\*"),
    ])

    third = session([f"bcfg boot rm {position:x}", "bcfg boot dump", "exit"], ["--disk", disk])
    listing = third.output.split("bcfg boot dump", 1)[-1]
    gone = "bcfg boot dump" in third.output and name not in listing and "Renamed option" not in listing
    checks.check("bcfg rm takes the option out again", third.status == firmware.SUCCESS and gone,
                 third.message + "\n" + third.log)

checks.finish()
