// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Lists the lights, then for every IR light: switches it on, sets its
// intensity to the middle of its valid range and LED 0 to 10 % of it, and
// reads its LEDs back. The same job and lines as ir_lights.c.

const Tarsel.IntensityType MANUAL = Tarsel.IntensityType.MANUAL;

// Getters give their value through an out parameter; their int result is 1
// whenever they return, since a failure throws.
void light_up (string light) throws GLib.Error {
    GLib.List<Tarsel.Range> ranges;
    Tarsel.get_valid_intensity (light, out ranges);
    unowned Tarsel.Range valid = ranges.data;
    int middle = valid.lower + (valid.upper - valid.lower) / 2;
    int tenth = valid.lower + (valid.upper - valid.lower) / 10;
    // Through the logic service: it keeps its own state of the light in step.
    Tarsel.activate_light (light, true);
    Tarsel.set_manual_intensity (light, middle);
    Tarsel.set_individual_led_intensity (light, 0, tenth, MANUAL);
    print ("%s: on, intensity %d of %d..%d, LED 0 at %d\n", light, middle, valid.lower, valid.upper, tenth);

    int[] leds;
    Tarsel.get_individual_led_intensities (light, out leds, MANUAL);
    var line = new StringBuilder (light + " LEDs:");
    foreach (int intensity in leds) {
        line.append_printf (" %d", intensity);
    }
    print ("%s\n", line.str);
}

int main () {
    GLib.List<Tarsel.LightInfo> lights;
    try {
        Tarsel.get_light_info_list (out lights);
    } catch (GLib.Error error) {
        printerr ("reading the lights: %s\n", error.message);
        return 1;
    }
    foreach (unowned Tarsel.LightInfo light in lights) {
        if (light.error != 0) {
            print ("a light group could not be read: %s\n", light.message);
        } else {
            print ("%s %s, %d LEDs\n", light.light_id, light.type, light.number_of_leds);
        }
    }
    int status = 0;
    foreach (unowned Tarsel.LightInfo light in lights) {
        if (light.error != 0 || light.type != "IR") {
            continue;
        }
        try {
            light_up (light.light_id);
        } catch (Tarsel.Error error) {
            // The library's own domain, TARSEL_ERROR: error.code is a Tarsel.Error.
            printerr ("%s: %s (library error %d)\n", light.light_id, error.message, error.code);
            status = 1;
        } catch (GLib.Error error) {
            // The logic service's or the bus's own domain.
            printerr ("%s: %s\n", light.light_id, error.message);
            status = 1;
        }
    }
    return status;
}
