#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""watch.c in Python: watches every light and the device and prints each
event as it comes, one line per event; ends after COUNT changes, the
initial state not counted. Usage: watch.py COUNT"""

import sys

import gi

gi.require_version("Tarsel", "1.0")
from gi.repository import GLib, Tarsel  # noqa: E402

Kind = Tarsel.WatchEventKind
TEXTS = {Kind.LIGHT_ADDED: "{light} added", Kind.LIGHT_REMOVED: "{light} removed",
         Kind.SERVICE_GONE: "service gone", Kind.SERVICE_BACK: "service back"}


def printed(value: GLib.Variant | None) -> str:
    return "" if value is None else str(value.print_(False))


def text_of(event: Tarsel.WatchEvent) -> str:
    """'led0 intensity 40 (was 100)', 'device day false (was true)', 'led0 added'."""
    light = event.get_light_id()
    if event.get_kind() != Kind.CHANGED:
        text = TEXTS[event.get_kind()].format(light=light)
    else:
        text = f"{light or 'device'} {event.get_setting()} {printed(event.get_value())}"
        if event.get_previous() is not None:
            text += f" (was {printed(event.get_previous())})"
    return f"{event.get_sequence()} {text}" + (" (initial)" if event.is_initial() else "")


class Job:
    def __init__(self, count: int) -> None:
        self.loop = GLib.MainLoop()
        self.changes_left = count
        # Every light (None), at the default interval (0). The watch runs as
        # long as a reference to it is held.
        self.watch: Tarsel.Watch | None = Tarsel.Watch.new(None, 0, self.on_event)

    def on_event(self, event: Tarsel.WatchEvent) -> None:
        # As it happens, also into a pipe or a file.
        print(text_of(event), flush=True)
        if event.is_initial():
            return
        self.changes_left -= 1
        if self.changes_left == 0:
            # Released from its own callback: no callback of it comes after this.
            self.watch = None
            self.loop.quit()


def main() -> int:
    if len(sys.argv) != 2 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        print("usage: watch.py COUNT (the number of changes to wait for, 1 or more)",
              file=sys.stderr)
        return 2
    try:
        job = Job(int(sys.argv[1]))
    except GLib.Error as error:
        print(f"watching the lights: {error.message}", file=sys.stderr)
        return 1
    job.loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
