// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// watch.c in Vala: watches every light and the device and prints each event
// as it comes, one line per event; ends after COUNT changes, the initial
// state not counted. Usage: watch_vala COUNT

// "led0 intensity 40 (was 100)", "device day false (was true)", "led0 added".
string text_of (Tarsel.WatchEvent event) {
    unowned string? light = event.get_light_id ();
    string text;
    switch (event.get_kind ()) {
    case Tarsel.WatchEventKind.CHANGED:
        text = "%s %s %s".printf (light ?? "device", event.get_setting (), event.get_value ().print (false));
        unowned GLib.Variant? previous = event.get_previous ();
        if (previous != null) {
            text += " (was %s)".printf (previous.print (false));
        }
        break;
    case Tarsel.WatchEventKind.LIGHT_ADDED:
        text = light + " added";
        break;
    case Tarsel.WatchEventKind.LIGHT_REMOVED:
        text = light + " removed";
        break;
    case Tarsel.WatchEventKind.SERVICE_GONE:
        text = "service gone";
        break;
    default:
        text = "service back";
        break;
    }
    return "%s %s%s".printf (event.get_sequence ().to_string (), text, event.is_initial () ? " (initial)" : "");
}

int main (string[] args) {
    int changes_left = args.length == 2 ? int.parse (args[1]) : 0;
    if (changes_left < 1) {
        printerr ("usage: watch_vala COUNT (the number of changes to wait for, 1 or more)\n");
        return 2;
    }
    var loop = new GLib.MainLoop ();
    Tarsel.Watch? watch = null;
    try {
        // Every light (null), at the default interval (0).
        watch = new Tarsel.Watch (null, 0, (event) => {
            // print () writes at once, also into a pipe or a file.
            print ("%s\n", text_of (event));
            if (!event.is_initial () && --changes_left == 0) {
                // Released from its own callback: no callback of it comes after this.
                watch = null;
                loop.quit ();
            }
        });
    } catch (GLib.Error error) {
        printerr ("watching the lights: %s\n", error.message);
        return 1;
    }
    loop.run ();
    return 0;
}
