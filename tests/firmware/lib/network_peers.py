"""Network peers for firmware tests that run as root: network namespaces with TAPs made
inside them (never in the root namespace), removed again when the `with` block ends,
also on failure. Test ranges are checked against the root namespace before use."""

import ipaddress
import os
import secrets
import subprocess

TEST_RANGES = ("198.51.100.0/24", "203.0.113.0/24")
PREFIX = "efinet-"


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True)


def why_not_runnable():
    """Empty when namespaces and TAPs can be made and the test ranges are free; else why not."""
    if os.geteuid() != 0:
        return f"needs root (network namespaces and TAP devices); running as uid {os.geteuid()}"
    if not os.access("/dev/net/tun", os.R_OK | os.W_OK):
        return "needs /dev/net/tun"
    if run("ip", "-V").returncode != 0:
        return "needs ip (iproute2)"
    addresses = run("ip", "-4", "-o", "addr", "show").stdout
    routes = run("ip", "-4", "route", "show", "table", "all").stdout
    for cidr in TEST_RANGES:
        wanted = ipaddress.ip_network(cidr)
        for line in addresses.splitlines():
            words = line.split()
            if "inet" in words:
                value = words[words.index("inet") + 1]
                if ipaddress.ip_interface(value).network.overlaps(wanted):
                    return f"the root namespace has address {value} in {cidr}"
        for line in routes.splitlines():
            words = line.split()
            if words and words[0] in ("local", "broadcast", "unicast"):
                words = words[1:]
            # The default route leads out of the machine, which no test traffic takes.
            if not words or words[0] == "default":
                continue
            try:
                network = ipaddress.ip_network(words[0], strict=False)
            except ValueError:
                continue
            if network.overlaps(wanted):
                return f"the root namespace has a route to {words[0]} in {cidr}"
    return ""


class Namespace:
    """with Namespace() as ns: ns.add_tap("nptap0", "198.51.100.1/24")"""

    def __init__(self):
        self.name = f"{PREFIX}{os.getpid()}-{secrets.token_hex(3)}"

    def __enter__(self):
        self.ip_root("netns", "add", self.name)
        self.ip("link", "set", "lo", "up")
        self.exec("sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1", "net.ipv6.conf.default.disable_ipv6=1")
        return self

    def __exit__(self, *exc):
        run("ip", "netns", "del", self.name)
        return False

    @staticmethod
    def ip_root(*args):
        result = run("ip", *args)
        if result.returncode != 0:
            raise RuntimeError(f"ip {' '.join(args)}: {result.stderr.strip()}")

    def ip(self, *args):
        self.ip_root("-n", self.name, *args)

    def exec(self, *argv):
        result = run("ip", "netns", "exec", self.name, *argv)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} in {self.name}: {result.stderr.strip()}")
        return result.stdout

    def add_tap(self, device, address=None):
        """A persistent TAP made from inside the namespace, up, with an address."""
        self.exec("ip", "tuntap", "add", "dev", device, "mode", "tap")
        if address:
            self.ip("addr", "add", address, "dev", device)
        self.ip("link", "set", device, "up")

    def mac(self, device):
        words = run("ip", "-n", self.name, "-o", "link", "show", device).stdout.split()
        return words[words.index("link/ether") + 1] if "link/ether" in words else ""
