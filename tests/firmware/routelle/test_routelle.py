#!/usr/bin/env python3
"""Routelle under U-Boot: QEMU's virtio-net card on a TAP inside a network namespace, the
shell's load starts the link-layer platform drivers and Routelle, which binds to U-Boot's
own Simple Network; a child configured with 198.51.100.2 keeps the network polled while the
namespace's kernel pings it, with small and fragmented echo requests."""

import dataclasses
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402
import network_peers  # noqa: E402

SHELL = firmware.image("shell/core/Shell.efi")
DRIVERS = {name: firmware.image(f"{folder}/{name}.efi")
           for folder, name in (("platform/deferred_calls", "DeferredCalls"),
                                ("platform/managed_network", "ManagedNetwork"),
                                ("platform/arp", "Arp"), ("network/ipv4", "Routelle"))}
PROBE = firmware.image("tests/images/ip4_probe/Ip4Probe.efi")
ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[78])")
SECONDS = 40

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
    "load DeferredCalls.efi ManagedNetwork.efi Arp.efi Routelle.efi",
    "dh -p IPv4ServiceBinding",
    f"Ip4Probe.efi 198.51.100.2 255.255.255.0 {SECONDS}",
    "echo %lasterror%",
    "exit",
]
keys = "".join("{wait \"> \"}" + line + "\n" for line in LINES)
adds = [f"--add={path}=/{name}.efi" for name, path in DRIVERS.items()] + [f"--add={PROBE}=/Ip4Probe.efi"]


# In the namespace: wait (as long as a slow boot may take) until the probe answers, then
# ping small and fragmented.
PINGER = ("end=$(($(date +%s) + 170)); "
          "while [ $(date +%s) -lt $end ]; do ping -c 1 -W 1 198.51.100.2 >/dev/null && break; sleep 0.25; done; "
          "ping -c 2 -i 0.5 -W 3 -s 56 198.51.100.2 > {tmp}/ping56 2>&1; "
          "ping -c 2 -i 0.5 -W 3 -s 4000 198.51.100.2 > {tmp}/ping4000 2>&1")

outputs = {}
with network_peers.Namespace() as ns, tempfile.TemporaryDirectory(prefix="routelle-ping.") as tmp:
    ns.add_tap("nptap0", "198.51.100.1/24")
    pinger = subprocess.Popen(["ip", "netns", "exec", ns.name, "sh", "-c", PINGER.format(tmp=tmp)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        run = firmware.boot(SHELL, "-nostartup", "-noversion", "-nomap", timeout=SECONDS + 90, keys=keys,
                            options=[f"--tap={ns.name}:nptap0", *adds])
    finally:
        try:
            pinger.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pinger.kill()
            pinger.wait()
    for size in (56, 4000):
        path = os.path.join(tmp, f"ping{size}")
        outputs[size] = open(path).read() if os.path.exists(path) else "(no ping ran)"

run = dataclasses.replace(run, output=ESCAPES.sub("", run.output))
checks.check_boot("the shell's load starts the drivers and Routelle", run, firmware.SUCCESS, [
    re.compile(r"Image 'FS0:\\Routelle\.efi' loaded at [0-9A-F]+ - Success"),
])
checks.check("Routelle's service binding is on U-Boot's Simple Network handle",
             any("IPv4ServiceBinding" in line and "SimpleNetwork" in line for line in run.lines), run.log)
checks.check_boot("a child with a station address is configured and ends cleanly", run, firmware.SUCCESS, [
    # U-Boot's Simple Network counts the media header in its packet size.
    re.compile(rf"ip4: 198\.51\.100\.2 configured, MTU \d+, answering for {SECONDS} s"),
    "ip4: done: Success",
    "FS0:\\> echo %lasterror%",
    "0x0",
])
for size, text in outputs.items():
    checks.check(f"the namespace's ping of {size} bytes is answered", "2 received" in text, text + run.log)
checks.finish()
