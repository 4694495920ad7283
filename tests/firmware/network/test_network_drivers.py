#!/usr/bin/env python3
"""The platform's network drivers under U-Boot: QEMU's virtio-net card on a TAP inside a
network namespace, the shell's load starts and binds the three drivers to U-Boot's own
Simple Network, and ARP for the namespace's address comes back with the kernel's MAC."""

import dataclasses
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402
import network_peers  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
DRIVERS = {name: firmware.image(f"platform/{folder}/{name}.efi")
           for folder, name in (("deferred_calls", "DeferredCalls"), ("managed_network", "ManagedNetwork"),
                                ("arp", "Arp"))}
PROBE = firmware.image("tests/images/arp_probe/ArpProbe.efi")
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")

checks = firmware.Checks()
missing = [path for path in (SHELL, PROBE, *DRIVERS.values()) if not os.path.isfile(path)]
if missing:
    checks.check("images built", False, "missing " + ", ".join(missing))
    checks.finish()
why = network_peers.why_not_runnable()
if why:
    print(f"# skipped: {why}")
    checks.finish()

LINES = [
    "fs0:",
    "load DeferredCalls.efi ManagedNetwork.efi Arp.efi",
    "dh",
    "ArpProbe.efi 198.51.100.2 198.51.100.1",
    "echo %lasterror%",
    "exit",
]
keys = "".join("{wait \"> \"}" + line + "\n" for line in LINES)
adds = [f"--add={path}=/{name}.efi" for name, path in DRIVERS.items()] + [f"--add={PROBE}=/ArpProbe.efi"]

with network_peers.Namespace() as ns:
    ns.add_tap("nptap0", "198.51.100.1/24")
    kernel_mac = ns.mac("nptap0")
    run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=120, keys=keys,
                        options=[f"--tap={ns.name}:nptap0", *adds])
run = dataclasses.replace(run, output=ESCAPES.sub("", run.output))
card_lines = [line for line in run.lines if "SimpleNetwork" in line]

checks.check_boot("the shell's load starts the three drivers", run, firmware.SUCCESS, [
    re.compile(r"Image 'FS0:\\DeferredCalls\.efi' loaded at [0-9A-F]+ - Success"),
    re.compile(r"Image 'FS0:\\ManagedNetwork\.efi' loaded at [0-9A-F]+ - Success"),
    re.compile(r"Image 'FS0:\\Arp\.efi' loaded at [0-9A-F]+ - Success"),
])
checks.check("Managed Network, VLAN Config and ARP bound to U-Boot's Simple Network",
             len(card_lines) == 1 and all(name in card_lines[0] for name in
                                          ("VlanConfig", "ManagedNetworkServiceBinding", "ARPServiceBinding")),
             run.log)
checks.check_boot("ARP resolves the namespace's address to the kernel's MAC", run, firmware.SUCCESS, [
    "FS0:\\> ArpProbe.efi 198.51.100.2 198.51.100.1",
    f"arp: 198.51.100.1 is at {kernel_mac.upper()}",
    "FS0:\\> echo %lasterror%",
    "0x0",
])
checks.finish()
