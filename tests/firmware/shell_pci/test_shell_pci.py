#!/usr/bin/env python3
"""pci, dmem and mm under U-Boot, which has no PCI Root Bridge I/O: pci says so and ends with
status 14; dmem dumps the system table with its summary; mm reads the table's signature
(the second boot types the address the first one showed) and leaves interactive mode on
"."."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()


def session(commands, answers=()):
    keys = "".join("{wait \"Shell> \"}" + line + "\n" for line in commands)
    keys += "".join("{wait \" > \"}" + answer + "\n" for answer in answers)
    keys += "{wait \"Shell> \"}{noenter}"
    run = firmware.boot(SHELL, "-nomap", "-noversion", "-nostartup", keys=keys, timeout=40)
    return run, [ESCAPES.sub("", line) for line in run.lines]


def output_of(lines, command):
    out = []
    for i, line in enumerate(lines):
        if line == "Shell> " + command:
            for following in lines[i + 1:]:
                if following.startswith("Shell> "):
                    break
                out.append(following)
            break
    return out


run, lines = session(["pci", "echo %lasterror%", "pci 0 0", "dmem", "echo %lasterror%"])
transcript = "\n".join(lines)
checks.check("first session ran until the time limit", run.status == firmware.TIMEOUT, run.message)
checks.check("pci reports that there is no PCI Root Bridge I/O",
             output_of(lines, "pci") == ["pci: Protocol - PciRootBridgeIo not found."], transcript)
statuses = [line for line in lines if re.fullmatch(r"0x[0-9A-F]+", line)]
checks.check("pci ends with 14 and dmem with 0", statuses == ["0xE", "0x0"], statuses)
checks.check("pci with an address reports the same",
             output_of(lines, "pci 0 0") == ["pci: Protocol - PciRootBridgeIo not found."], transcript)
dump = output_of(lines, "dmem")
header = re.compile(r"Memory Address ([0-9A-F]{16}) 200 Bytes")
address = next((m.group(1) for m in map(header.fullmatch, dump) if m), None)
checks.check("dmem dumps 512 bytes of the system table", address is not None, transcript)
first = next((line for line in dump if re.match(r"  [0-9A-F]{8}: ", line)), "")
checks.check("the dump begins with the table's signature", first[12:35] == "49 42 49 20 53 59 53 54", first)
summary = [line for line in dump if line.startswith(("Valid EFI Header at Address", "System: Table Structure size",
                                                     "Boot Services", "SMBIOS Table"))]
checks.check("dmem prints the system table summary", len(summary) == 4 and
             summary[0] == f"Valid EFI Header at Address {address}", "\n".join(dump))

if address is not None:
    typed = address.lstrip("0") or "0"
    run, lines = session([f"mm {typed} -w 8 -n", f"mm {typed} -w 4"], answers=["", "."])
    transcript = "\n".join(lines)
    checks.check("second session ran until the time limit", run.status == firmware.TIMEOUT, run.message)
    checks.check("mm -n reads the signature of the system table",
                 output_of(lines, f"mm {typed} -w 8 -n") == [f"MEM  0x{int(address, 16):016X} : 0x5453595320494249"],
                 transcript)
    interactive = [line for line in output_of(lines, f"mm {typed} -w 4") if line.startswith("MEM")]
    checks.check("interactive mm steps on by the width and leaves on '.'",
                 len(interactive) >= 2 and interactive[0].startswith(f"MEM  0x{int(address, 16):016X} : 0x20494249 > ")
                 and interactive[1].startswith(f"MEM  0x{int(address, 16) + 4:016X} : 0x54535953 > "), transcript)

checks.finish()
