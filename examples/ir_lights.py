#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""Lists the lights, then for every IR light: switches it on, sets its
intensity to the middle of its valid range and LED 0 to 10 % of it, and
reads its LEDs back. The same job and lines as ir_lights.c."""

import sys

import gi

gi.require_version("Tarsel", "1.0")
from gi.repository import GLib, Tarsel  # noqa: E402

MANUAL = Tarsel.IntensityType.MANUAL


def light_up(light: str) -> None:
    valid = Tarsel.get_valid_intensity(light)[0]
    middle = valid.lower + (valid.upper - valid.lower) // 2
    tenth = valid.lower + (valid.upper - valid.lower) // 10
    # Through the logic service: it keeps its own state of the light in step.
    Tarsel.activate_light(light, True)
    Tarsel.set_manual_intensity(light, middle)
    Tarsel.set_individual_led_intensity(light, 0, tenth, MANUAL)
    print(f"{light}: on, intensity {middle} of {valid.lower}..{valid.upper}, LED 0 at {tenth}")
    leds = Tarsel.get_individual_led_intensities(light, MANUAL)
    print(f"{light} LEDs:", *leds)


def main() -> int:
    try:
        lights = Tarsel.get_light_info()
    except GLib.Error as error:
        sys.exit(f"reading the lights: {error.message}")
    for light in lights:
        if light.error:
            print(f"a light group could not be read: {light.message}")
        else:
            print(f"{light.light_id} {light.type}, {light.number_of_leds} LEDs")
    failed = False
    for light in lights:
        # Only a group with error 1 may lack its identifier: the check tells a type checker.
        if light.error or light.type != "IR" or light.light_id is None:
            continue
        try:
            light_up(light.light_id)
        except GLib.Error as error:
            print(f"{light.light_id}: {error.message}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
