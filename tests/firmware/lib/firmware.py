"""Helpers for firmware tests: boot an image under U-Boot with tools/run-firmware, check
what it printed, and report each check as "ok NAME" or "not ok NAME" for run-all."""

import os
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
RUN_FIRMWARE = os.path.join(ROOT, "tools", "run-firmware")
BUILD = os.environ.get("FIRMWARE_BUILD", os.path.join(ROOT, "build", "firmware"))

# tools/run-firmware exit statuses.
SUCCESS, IMAGE_ERROR, TIMEOUT, FIRMWARE_PROBLEM, CRASH, RESET = 0, 1, 3, 4, 5, 6


def image(relative):
    """Path of a built firmware image, e.g. image("tests/images/smoke/SmokeTest.efi")."""
    return os.path.join(BUILD, relative)


@dataclass
class Boot:
    status: int      # run-firmware's exit status
    output: str      # what the image printed, "\n" line ends
    message: str     # run-firmware's closing line
    log: str         # the marked transcript

    @property
    def lines(self):
        return self.output.splitlines()

    @property
    def error_number(self):
        """U-Boot's "r = N" for an image that returned an error, else None."""
        match = re.search(r"\(r = (\d+)\)", self.message)
        return int(match[1]) if match else None


def boot(image_path, *args, keys=None, timeout=60, options=()):
    """Runs image_path with load options args, typing the key script keys."""
    with tempfile.TemporaryDirectory(prefix="firmware-test.") as tmp:
        log = os.path.join(tmp, "log")
        cmd = [RUN_FIRMWARE, "--timeout", str(timeout), "--log", log, *options]
        if keys is not None:
            cmd += ["--type", keys]
        cmd += [image_path, *args]
        result = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, errors="replace")
        with open(log, encoding="utf-8", errors="replace") as f:
            transcript = f.read() if os.path.getsize(log) else ""
    closing = [l for l in result.stderr.splitlines() if l.startswith("run-firmware: ")]
    return Boot(result.returncode, result.stdout, closing[-1] if closing else result.stderr,
                transcript)


class Checks:
    """Collects named checks; finish() exits 0 only when all passed."""

    def __init__(self):
        self.failed = 0

    def check(self, name, condition, detail=""):
        if condition:
            print(f"ok {name}")
        else:
            self.failed += 1
            print(f"not ok {name}")
            for line in str(detail).splitlines():
                print(f"# {line}")
        sys.stdout.flush()
        return condition

    def check_boot(self, name, run, expected_status, expected_lines):
        """One check: the run ended with expected_status and printed expected_lines in order
        (each a string for an exact line or a compiled pattern for a full match)."""
        problems = []
        if run.status != expected_status:
            problems.append(f"status {run.status}, expected {expected_status}: {run.message}")
        missing = missing_lines(run.lines, expected_lines)
        if missing is not None:
            problems.append(f"line not found (in order): {describe(missing)}")
        detail = ""
        if problems:
            detail = "\n".join(problems) + "\ntranscript:\n" + run.log
        return self.check(name, not problems, detail)

    def finish(self):
        sys.exit(1 if self.failed else 0)


def missing_lines(lines, expected):
    """The first expected line not found after the previous one, or None."""
    at = 0
    for want in expected:
        while at < len(lines) and not matches(lines[at], want):
            at += 1
        if at == len(lines):
            return want
        at += 1
    return None


def matches(line, want):
    return want.fullmatch(line) is not None if isinstance(want, re.Pattern) else line == want


def describe(want):
    return f"/{want.pattern}/" if isinstance(want, re.Pattern) else repr(want)
