#!/usr/bin/env python3
"""smbiosview under U-Boot: the tables U-Boot publishes for QEMU's virt machine (SMBIOS
3.0 structures behind a 2.1-style entry point) are shown, and what smbiosview decodes
agrees with dmidecode on a dump of the same tables taken from guest memory through
QEMU's machine protocol."""

import os
import json
import re
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "common", "smbios"))
import firmware  # noqa: E402
import dmidecode_compare  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
RAM_BASE, RAM_MIB = 0x40000000, 256
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()


def save_memory(path, address, size, target):
    """Saves guest memory to target through QEMU's machine protocol; its reply."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(path)
        s.settimeout(30)
        replies = s.makefile("r")
        replies.readline()  # the greeting
        for command in ({"execute": "qmp_capabilities"},
                        {"execute": "pmemsave", "arguments": {"val": address, "size": size, "filename": target}}):
            s.sendall(json.dumps(command).encode() + b"\n")
            reply = json.loads(replies.readline())
            while "event" in reply:
                reply = json.loads(replies.readline())
        return reply


def run_with_memory_dump(tmp):
    """Boots the shell, runs smbiosview -a, and saves guest RAM while the shell waits."""
    sock, ram, log = os.path.join(tmp, "monitor"), os.path.join(tmp, "ram.bin"), os.path.join(tmp, "log")
    keys = '{wait "Shell> "}smbiosview -a\n{wait "Shell> "}{pause 6000}exit\n'
    cmd = [firmware.RUN_FIRMWARE, "--timeout", "60", "--log", log, "--memory", str(RAM_MIB), "--verbose",
           "--qemu-arg=-qmp", f"--qemu-arg=unix:{sock},server=on,wait=off", "--type", keys,
           SHELL, "-nomap", "-noversion", "-nostartup"]
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    saved = {}

    def watch():
        seen = b""
        for chunk in iter(lambda: proc.stderr.read1(4096), b""):
            seen += chunk
            if "ram" not in saved and seen.count(b"Shell> ") >= 2:
                saved["ram"] = save_memory(sock, RAM_BASE, RAM_MIB << 20, ram)
        saved["stderr"] = seen

    watcher = threading.Thread(target=watch)
    watcher.start()
    out = proc.stdout.read()
    proc.wait()
    watcher.join()
    with open(log, encoding="utf-8", errors="replace") as f:
        transcript = f.read()
    data = open(ram, "rb").read() if os.path.exists(ram) else b""
    return proc.returncode, out.decode(errors="replace"), transcript, data


def find_entry_point(ram):
    """The SMBIOS entry point in guest RAM whose checksums hold: (kind, offset)."""
    for at in range(0, len(ram) - 0x20, 16):
        if ram[at:at + 5] == b"_SM3_" and sum(ram[at:at + ram[at + 6]]) & 0xFF == 0:
            return "3", at
        if ram[at:at + 4] == b"_SM_" and sum(ram[at:at + ram[at + 5]]) & 0xFF == 0 \
                and ram[at + 0x10:at + 0x15] == b"_DMI_":
            return "2", at
    return None, None


def dump_file(ram, kind, at):
    """The tables as dmidecode --dump-bin lays them out: entry point at 0, table at 0x20."""
    if kind == "3":
        ep = bytearray(ram[at:at + 0x18])
        length, address = struct.unpack_from("<IQ", ep, 0x0C)
        struct.pack_into("<Q", ep, 0x10, 0x20)
        ep[5] = 0
        ep[5] = (-sum(ep)) & 0xFF
    else:
        ep = bytearray(ram[at:at + 0x1F])
        length, address = struct.unpack_from("<HI", ep, 0x16)
        struct.pack_into("<I", ep, 0x18, 0x20)
        ep[0x15] = 0
        ep[0x15] = (-sum(ep[0x10:0x1F])) & 0xFF
        ep[4] = 0
        ep[4] = (-sum(ep)) & 0xFF
    table = ram[address - RAM_BASE:address - RAM_BASE + length]
    return bytes(ep) + bytes(0x20 - len(ep)) + table


with tempfile.TemporaryDirectory(prefix="firmware-smbios.") as tmp:
    status, output, transcript, ram = run_with_memory_dump(tmp)
    lines = [ESCAPES.sub("", line) for line in output.splitlines()]
    checks.check("smbiosview session ended at exit", status == firmware.SUCCESS, transcript[-3000:])
    checks.check("the tables U-Boot publishes are shown", firmware.missing_lines(lines, [
        "SMBIOS Entry Point Structure:",
        "Anchor String:        _SM_",
        "Version:              3.0",
        "Query Structure, conditions are:",
        "ShowType    = SHOW_ALL",
        "Structure Type: BIOS Information",
        "Vendor: U-Boot",
        "Structure Type: End-of-Table ",
        "This structure indicates the End-of-table!",
    ]) is None, "\n".join(lines))
    kind, at = find_entry_point(ram)
    checks.check("the entry point is found in guest memory", kind is not None, f"{len(ram)} bytes saved")
    if kind is not None:
        dump = os.path.join(tmp, "tables.bin")
        with open(dump, "wb") as f:
            f.write(dump_file(ram, kind, at))
        peer = subprocess.run(["dmidecode", "--from-dump", dump], capture_output=True, text=True)
        checks.check("dmidecode reads the dump", peer.returncode == 0, peer.stderr)
        ours = dmidecode_compare.smbiosview_structures(lines)
        theirs = dmidecode_compare.dmidecode_structures(peer.stdout.splitlines())
        checks.check("smbiosview shows every structure dmidecode shows",
                     sorted(ours) == sorted(theirs), f"smbiosview {sorted(ours)}, dmidecode {sorted(theirs)}")
        differences, compared = dmidecode_compare.compare(ours, theirs)
        checks.check(f"the fields agree with dmidecode ({compared} compared)", not differences and compared > 20,
                     "\n".join(differences) + "\n" + peer.stdout)

checks.finish()
