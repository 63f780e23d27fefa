#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""ir_lights.py on a GLib main loop: the same job and lines through the
asynchronous forms. Each X_async(inputs..., cancellable, callback, user_data)
returns at once; the callback gets (None, result, user_data) in the loop's
context and X_finish(result) returns what X() returns, or raises GLib.Error."""

import sys
from typing import Any, Callable

import gi

gi.require_version("Tarsel", "1.0")
from gi.repository import Gio, GLib, Tarsel  # noqa: E402

MANUAL = Tarsel.IntensityType.MANUAL


class Job:
    def __init__(self, loop: GLib.MainLoop) -> None:
        self.loop = loop
        self.status = 0
        self.ir_lights: list[str] = []

    def call(self, name: str, *inputs: object, then: Callable[[Any], None],
             light: str | None = None) -> None:
        """Starts Tarsel.<name>_async and hands the finished value to then."""

        def done(_source: None, result: Gio.AsyncResult, _user_data: None) -> None:
            try:
                value = getattr(Tarsel, f"{name}_finish")(result)
            except GLib.Error as error:
                self.fail(light, error)
                return
            then(value)

        getattr(Tarsel, f"{name}_async")(*inputs, None, done, None)

    def start(self) -> None:
        self.call("get_light_info", then=self.listed)

    def listed(self, lights: list[Tarsel.LightInfo]) -> None:
        for light in lights:
            if light.error:
                print(f"a light group could not be read: {light.message}")
            else:
                print(f"{light.light_id} {light.type}, {light.number_of_leds} LEDs")
        # Only a group with error 1 may lack its identifier: the check tells a type checker.
        self.ir_lights = [light.light_id for light in lights if not light.error
                          and light.type == "IR" and light.light_id is not None]
        self.next_light()

    def next_light(self) -> None:
        if not self.ir_lights:
            self.loop.quit()
            return
        light = self.ir_lights.pop(0)
        self.call("get_valid_intensity", light, light=light,
                  then=lambda ranges: self.light_up(light, ranges[0]))

    def light_up(self, light: str, valid: Tarsel.Range) -> None:
        middle = valid.lower + (valid.upper - valid.lower) // 2
        tenth = valid.lower + (valid.upper - valid.lower) // 10

        def print_leds(leds: list[int]) -> None:
            print(f"{light} LEDs:", *leds)
            self.next_light()

        def read_leds(_: None) -> None:
            print(f"{light}: on, intensity {middle} of {valid.lower}..{valid.upper}, LED 0 at {tenth}")
            self.call("get_individual_led_intensities", light, MANUAL, light=light, then=print_leds)

        # Through the logic service: it keeps its own state of the light in step.
        self.call("activate_light", light, True, light=light, then=lambda _: self.call(
            "set_manual_intensity", light, middle, light=light, then=lambda _: self.call(
                "set_individual_led_intensity", light, 0, tenth, MANUAL, light=light,
                then=read_leds)))

    def fail(self, light: str | None, error: GLib.Error) -> None:
        if light is None:
            print(f"reading the lights: {error.message}", file=sys.stderr)
            self.ir_lights = []
        else:
            print(f"{light}: {error.message}", file=sys.stderr)
        self.status = 1
        self.next_light()


def main() -> int:
    loop = GLib.MainLoop()
    job = Job(loop)
    job.start()
    loop.run()
    return job.status


if __name__ == "__main__":
    sys.exit(main())
