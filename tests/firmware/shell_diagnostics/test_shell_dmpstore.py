#!/usr/bin/env python3
"""dmpstore under U-Boot on its own variable store: two variables saved to a file on the
disk (read back here with struct and zlib), deleted, loaded back and shown again; a file
with a bad CRC-32 refused with nothing set; the save file replacing an older one (U-Boot's
FAT renames nothing, so the save takes its other way there)."""

import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "integration", "shell_diagnostics"))
import firmware  # noqa: E402
import save_file_peer  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")
VENDOR = "12345678-1234-5678-9ABC-DEF012345678"
G = " -guid " + VENDOR

checks = firmware.Checks()
if not os.path.isfile(SHELL):
    checks.check("shell image built", False, f"missing {SHELL}")
    checks.finish()


def session(lines, options):
    keys = "".join("{wait \"Shell> \"}" + line + "\n" for line in lines)
    run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=90, keys=keys, options=options)
    run.output = "\n".join(ESCAPES.sub("", line) for line in run.lines)
    return run


def disk_file(disk, name, target):
    result = subprocess.run(["mcopy", "-n", "-i", disk + "@@1M", "::/" + name, target], capture_output=True,
                            env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    return result.returncode == 0


def peer_records(path):
    result = subprocess.run([sys.executable, save_file_peer.__file__, "read", path], capture_output=True, text=True)
    return result.returncode == 0, result.stdout.splitlines() + result.stderr.splitlines()


def after(run, typed):
    """The lines a command printed, up to the next prompt."""
    text = run.output.split("Shell> " + typed, 1)
    return text[1].split("Shell> ", 1)[0].strip().splitlines() if len(text) == 2 else []


with tempfile.TemporaryDirectory(prefix="shell-dmpstore.") as tmp:
    old = os.path.join(tmp, "old.bin")
    with open(old, "wb") as f:
        f.write(b"x" * 3000)
    bad = os.path.join(tmp, "bad.bin")
    save_file_peer.write(bad, json.dumps([
        {"name": "DmpGood", "guid": VENDOR, "attributes": 7, "data": "01"},
        {"name": "DmpBad", "guid": VENDOR, "attributes": 7, "data": "02", "crc": "bad"}]))
    disk = os.path.join(tmp, "disk.img")

    lines = [f"setvar DmpFwA{G} -bs -rt -nv =0x1234 =Sabc", f"setvar DmpFwB{G} -bs -rt -nv =H0102",
             f"dmpstore{G} -s fs0:\\dmp.bin", f"dmpstore -d{G}", f"dmpstore{G}", "echo %lasterror%",
             f"dmpstore{G} -l fs0:\\dmp.bin", "echo %lasterror%", f"dmpstore{G}",
             f"dmpstore -all -l fs0:\\bad.bin", "echo %lasterror%", f"dmpstore{G} DmpGood",
             f"dmpstore{G} DmpFwB -s fs0:\\old.bin", "exit"]
    run = session(lines, ["--keep-disk", disk, "--add", f"{bad}=/bad.bin", "--add", f"{old}=/old.bin"])
    a = f"Variable NV+RT+BS '{VENDOR}:DmpFwA' DataSize = 0x05"
    b = f"Variable NV+RT+BS '{VENDOR}:DmpFwB' DataSize = 0x02"
    checks.check_boot("dmpstore saves, deletes and loads under U-Boot", run, firmware.SUCCESS, [
        "Save variable to file: fs0:\\dmp.bin.",
        f"Delete variable '{VENDOR}:DmpFwA': Success",
        f"dmpstore: No matching variables found. Guid {VENDOR}",
        "Load and set variables from file: fs0:\\dmp.bin.",
        "dmpstore: Incorrect file format.",
    ])
    checks.check("the load sets them in the file's order", after(run, f"dmpstore{G} -l fs0:\\dmp.bin")[1:] == [b, a],
                 "\n".join(after(run, f"dmpstore{G} -l fs0:\\dmp.bin")))
    last = run.output.rsplit(f"Shell> dmpstore{G}\n", 1)[-1].split("Shell> ", 1)[0].splitlines()
    dumps = [re.compile(r"  00000000: 01 02 +\*\.\.\*"), re.compile(r"  00000000: 34 12 61 62 63 +\*4\.abc\*")]
    checks.check("the loaded variables hold their data again",
                 a in last and b in last and all(any(d.fullmatch(line) for line in last) for d in dumps),
                 "\n".join(last))
    checks.check("the statuses: nothing found, loaded, bad file",
                 after(run, "echo %lasterror%")[:1] == ["0xE"] and "0xA" in run.output,
                 run.output[-3000:])
    checks.check("a bad file sets nothing", after(run, f"dmpstore{G} DmpGood") ==
                 [f"dmpstore: No matching variables found. Guid {VENDOR}, Name DmpGood"],
                 "\n".join(after(run, f"dmpstore{G} DmpGood")))

    saved = os.path.join(tmp, "dmp.bin")
    got = disk_file(disk, "dmp.bin", saved)
    ok, records = peer_records(saved) if got else (False, ["dmp.bin not on the disk"])
    checks.check("the save file's records and CRC-32s read back with struct and zlib",
                 ok and records == [f"DmpFwB {VENDOR} 7 0102", f"DmpFwA {VENDOR} 7 3412616263"], "\n".join(records))

    replaced = os.path.join(tmp, "old-now.bin")
    got = disk_file(disk, "old.bin", replaced)
    ok, records = peer_records(replaced) if got else (False, ["old.bin not on the disk"])
    checks.check("a save replaces an older file whole", ok and records == [f"DmpFwB {VENDOR} 7 0102"],
                 "\n".join(records))
    listing = subprocess.run(["mdir", "-b", "-i", disk + "@@1M", "::/"], capture_output=True, text=True,
                             env=dict(os.environ, MTOOLS_SKIP_CHECK="1")).stdout
    checks.check("no file is left beside the save file", "dmpstore-new" not in listing, listing)

checks.finish()
