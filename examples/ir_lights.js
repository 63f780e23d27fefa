// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Lists the lights, then for every IR light: switches it on, sets its
// intensity to the middle of its valid range and LED 0 to 10 % of it, and
// reads its LEDs back. The same job and lines as ir_lights.c. Run with gjs.
//
// GJS 1.74 hands every call's int result on as well: a getter gives
// [1, value] and a setter 1; failures throw GLib.Error.
imports.gi.versions.Tarsel = '1.0';
const {GLib, Tarsel} = imports.gi;

const MANUAL = Tarsel.IntensityType.MANUAL;

function lightUp(light) {
    const [, ranges] = Tarsel.get_valid_intensity(light);
    const valid = ranges[0];
    const middle = valid.lower + Math.floor((valid.upper - valid.lower) / 2);
    const tenth = valid.lower + Math.floor((valid.upper - valid.lower) / 10);
    // Through the logic service: it keeps its own state of the light in step.
    Tarsel.activate_light(light, true);
    Tarsel.set_manual_intensity(light, middle);
    Tarsel.set_individual_led_intensity(light, 0, tenth, MANUAL);
    print(`${light}: on, intensity ${middle} of ${valid.lower}..${valid.upper}, LED 0 at ${tenth}`);
    const [, leds] = Tarsel.get_individual_led_intensities(light, MANUAL);
    print(`${light} LEDs: ${leds.join(' ')}`);
}

function main() {
    let lights;
    try {
        // The list form: ts_get_light_info_list() in C, under its binding name.
        [, lights] = Tarsel.get_light_info();
    } catch (error) {
        printerr(`reading the lights: ${error.message}`);
        return 1;
    }
    for (const light of lights) {
        if (light.error)
            print(`a light group could not be read: ${light.message}`);
        else
            print(`${light.light_id} ${light.type}, ${light.number_of_leds} LEDs`);
    }
    let status = 0;
    for (const light of lights.filter(each => !each.error && each.type === 'IR')) {
        try {
            lightUp(light.light_id);
        } catch (error) {
            if (!(error instanceof GLib.Error))
                throw error;
            // error.matches(Tarsel.error_quark(), Tarsel.Error.NO_CARD) tells the library's codes.
            printerr(`${light.light_id}: ${error.message}`);
            status = 1;
        }
    }
    return status;
}

imports.system.exit(main());
