// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// ir_lights.js on a main loop: the same job and lines through the
// asynchronous forms, which Gio._promisify turns into promises. Run with gjs.
//
// In GJS 1.74 a getter's promise resolves to [value] (the list, the ranges,
// the LEDs) and a setter's to true; a failure rejects with GLib.Error.
imports.gi.versions.Tarsel = '1.0';
const {Gio, GLib, Tarsel} = imports.gi;

for (const name of ['get_light_info', 'get_valid_intensity', 'activate_light',
    'set_manual_intensity', 'set_individual_led_intensity', 'get_individual_led_intensities'])
    Gio._promisify(Tarsel, `${name}_async`, `${name}_finish`);

const MANUAL = Tarsel.IntensityType.MANUAL;

async function lightUp(light) {
    const [ranges] = await Tarsel.get_valid_intensity_async(light, null);
    const valid = ranges[0];
    const middle = valid.lower + Math.floor((valid.upper - valid.lower) / 2);
    const tenth = valid.lower + Math.floor((valid.upper - valid.lower) / 10);
    // Through the logic service: it keeps its own state of the light in step.
    await Tarsel.activate_light_async(light, true, null);
    await Tarsel.set_manual_intensity_async(light, middle, null);
    await Tarsel.set_individual_led_intensity_async(light, 0, tenth, MANUAL, null);
    print(`${light}: on, intensity ${middle} of ${valid.lower}..${valid.upper}, LED 0 at ${tenth}`);
    const [leds] = await Tarsel.get_individual_led_intensities_async(light, MANUAL, null);
    print(`${light} LEDs: ${leds.join(' ')}`);
}

async function main() {
    let lights;
    try {
        // The list form: ts_get_light_info_list_async() in C, under its binding name.
        [lights] = await Tarsel.get_light_info_async(null);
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
            await lightUp(light.light_id);
        } catch (error) {
            if (!(error instanceof GLib.Error))
                throw error;
            printerr(`${light.light_id}: ${error.message}`);
            status = 1;
        }
    }
    return status;
}

const loop = new GLib.MainLoop(null, false);
let status = 1;
main().then(result => {
    status = result;
}).catch(error => {
    printerr(error);
}).finally(() => loop.quit());
loop.run();
imports.system.exit(status);
