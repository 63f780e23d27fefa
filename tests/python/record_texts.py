# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Writing the texts of Tarsel.LightInfo records from Python: refused, the
records still read right, and nothing leaks. CTest runs it under valgrind
inside `tarsel-sim run`, where every leaked text is a definite leak."""

import sys

import gi

gi.require_version("Tarsel", "1.0")
from gi.repository import Tarsel  # noqa: E402


def main() -> int:
    records = [light for _ in range(3) for light in Tarsel.get_light_info()]
    # copy() may give None (for a NULL record, which Python never passes): a
    # missing copy shows in the records read below.
    records += [copy for light in records if (copy := light.copy()) is not None]
    records.append(Tarsel.LightInfo())
    refused = 0
    for light in records:
        for field in ("light_id", "type", "message"):
            try:
                setattr(light, field, "written from Python")
            except AttributeError:
                refused += 1
        light.number_of_leds = 3  # a number loses nothing when written
    expected = [("led0", "IR"), ("led1", "white")] * 6 + [(None, None)]
    got = [(light.light_id, light.type) for light in records]
    if refused != 3 * len(records) or got != expected:
        print(f"refused {refused} of {3 * len(records)} writes; records {got}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
