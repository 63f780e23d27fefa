// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// watch.c in GJS: watches every light and the device and prints each event
// as it comes, one line per event; ends after COUNT changes, the initial
// state not counted. Usage: gjs watch.js COUNT
//
// GJS 1.74 hands the callback the library's own event, valid until the
// callback returns: event.copy () keeps one longer.
imports.gi.versions.Tarsel = '1.0';
const {GLib, Tarsel} = imports.gi;

const Kind = Tarsel.WatchEventKind;
const TEXTS = {
    [Kind.LIGHT_ADDED]: light => `${light} added`,
    [Kind.LIGHT_REMOVED]: light => `${light} removed`,
    [Kind.SERVICE_GONE]: () => 'service gone',
    [Kind.SERVICE_BACK]: () => 'service back',
};

// 'led0 intensity 40 (was 100)', 'device day false (was true)', 'led0 added'.
function textOf(event) {
    const light = event.get_light_id();
    let text;
    if (event.get_kind() !== Kind.CHANGED) {
        text = TEXTS[event.get_kind()](light);
    } else {
        text = `${light ?? 'device'} ${event.get_setting()} ${event.get_value().print(false)}`;
        const previous = event.get_previous();
        if (previous !== null)
            text += ` (was ${previous.print(false)})`;
    }
    return `${event.get_sequence()} ${text}${event.is_initial() ? ' (initial)' : ''}`;
}

let changesLeft = Number(ARGV[0]);
if (ARGV.length !== 1 || !Number.isInteger(changesLeft) || changesLeft < 1) {
    printerr('usage: gjs watch.js COUNT (the number of changes to wait for, 1 or more)');
    imports.system.exit(2);
}

const loop = new GLib.MainLoop(null, false);
let watch;
try {
    // Every light (null), at the default interval (0). The watch runs until
    // stop () or until GJS collects its last reference, which is at no set
    // time: keep one for as long as it is wanted.
    watch = Tarsel.Watch.new(null, 0, event => {
        print(textOf(event));
        if (!event.is_initial() && --changesLeft === 0) {
            // Stopped from its own callback: no callback of it comes after this.
            watch.stop();
            loop.quit();
        }
    });
} catch (error) {
    printerr(`watching the lights: ${error.message}`);
    imports.system.exit(1);
}
loop.run();
