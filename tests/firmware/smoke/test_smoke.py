#!/usr/bin/env python3
"""The smoke image under U-Boot: tables, constructors, console output, key input and the
returned status all come through."""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lib"))
import firmware  # noqa: E402

SMOKE = firmware.image("tests/images/smoke/SmokeTest.efi")

GREETING = [
    "smoke: vendor Das U-Boot",
    re.compile(r"smoke: revision \d+\.\d+"),
    "smoke: constructor ran",
    "smoke: press a key",
]

checks = firmware.Checks()
if not os.path.isfile(SMOKE):
    checks.check("smoke image built", False, f"missing {SMOKE}")
    checks.finish()

run = firmware.boot(SMOKE, keys="{wait \"press a key\"}a{noenter}")
checks.check_boot("smoke key a returns success", run, firmware.SUCCESS,
                  GREETING + ["smoke: key a", "smoke: done"])

run = firmware.boot(SMOKE, keys="{wait \"press a key\"}x{noenter}")
checks.check_boot("smoke key x returns an error", run, firmware.IMAGE_ERROR,
                  GREETING + ["smoke: key x", "smoke: done"])
checks.check("smoke key x status is EFI_ABORTED", run.error_number == 21, run.message)

checks.finish()
