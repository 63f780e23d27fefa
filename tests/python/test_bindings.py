# SPDX-FileCopyrightText: 2026 the libtarsel authors
# SPDX-License-Identifier: LGPL-2.1-or-later
"""The library from Python through GObject introspection, against the
simulator's built-in device (light led0: IR, 8 LEDs, intensities 0..100,
angles 10..60; light led1: white, 4 LEDs, intensities 0..255, no angle
control). CTest runs it inside `tarsel-sim run`."""

import ast
import ctypes
import gc
import os
import pathlib
import unittest
import weakref
from typing import Any, Callable

import gi

gi.require_version("Gio", "2.0")
gi.require_version("Tarsel", "1.0")
from gi.repository import Gio, GLib, Tarsel  # noqa: E402

# Held for the whole run, as a program that makes many calls holds it, so
# that GLib does not connect anew for every call.
BUS = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)

MANUAL = Tarsel.IntensityType.MANUAL


def simulator(member: str, *arguments: GLib.Variant) -> None:
    parameters = GLib.Variant.new_tuple(*arguments) if arguments else None
    BUS.call_sync("com.nofa.Corvane", "/com/nofa/Corvane", "com.nofa.Corvane.Simulator", member,
                  parameters, None, Gio.DBusCallFlags.NONE, 5000, None)


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t)
                for name in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                             "uordblks", "fordblks", "keepcost")]


LIBC = ctypes.CDLL(None)
LIBC.mallinfo2.restype = MallInfo2


def heap_in_use() -> int:
    """Bytes the C heap holds in every thread's arena; exact only with the
    threads' caches of freed blocks off (GLIBC_TUNABLES=glibc.malloc.tcache_count=0),
    which count as held."""
    gc.collect()
    info = LIBC.mallinfo2()
    return int(info.uordblks + info.hblkhd)


def declared(body: list[ast.stmt]) -> set[str]:
    """The public names a stub's module or class declares."""
    names = {node.name for node in body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    names |= {node.target.id for node in body
              if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)}
    return {name for name in names if not name.startswith("_")}


def public(thing: object, beside: object = object) -> set[str]:
    return {name for name in set(dir(thing)) - set(dir(beside)) if not name.startswith("_")}


class Bindings(unittest.TestCase):
    def setUp(self) -> None:
        simulator("Reset")

    def expect_error(self, domain: str, code: int, call: Callable[..., object],
                     *arguments: object) -> GLib.Error:
        with self.assertRaises(GLib.Error) as caught:
            call(*arguments)
        error = caught.exception
        self.assertEqual((error.domain, error.code), (domain, code), error.message)
        return error

    def test_setters_return_nothing_and_getters_the_value_of_its_type(self) -> None:
        cases: list[tuple[Callable[[str, Any], object], object, Callable[[str], object]]] = [
            (Tarsel.set_intensity, 40, Tarsel.get_intensity),
            (Tarsel.set_enabled, False, Tarsel.get_enabled),
            (Tarsel.set_manual_on, True, Tarsel.get_light_status),
            (Tarsel.activate_light, False, Tarsel.get_light_status),
            (Tarsel.set_automatic_intensity, True, Tarsel.get_automatic_intensity),
            (Tarsel.set_enable_sync_day_night, False, Tarsel.get_enable_sync_day_night),
            (Tarsel.set_manual_intensity, 30, Tarsel.get_manual_intensity),
            (Tarsel.set_sync_day_night, True, Tarsel.get_sync_day_night),
            (Tarsel.change_angle_of_illumination, 20, Tarsel.get_current_angle_of_illumination),
            (Tarsel.set_manual_angle_of_illumination, 30, Tarsel.get_manual_angle_of_illumination),
            (Tarsel.set_automatic_angle_of_illumination, True,
             Tarsel.get_automatic_angle_of_illumination),
        ]
        for setter, value, getter in cases:
            with self.subTest(setter.__name__):
                simulator("Reset")
                self.assertIsNone(setter("led0", value))
                got = getter("led0")
                self.assertIs(type(got), type(value))
                self.assertEqual(got, value)

    def test_getters_without_setter(self) -> None:
        cases: list[tuple[Callable[..., object], tuple[object, ...], object]] = [
            (Tarsel.get_led_type, ("led0",), "IR"),
            (Tarsel.get_number_of_leds, ("led1",), 4),
            (Tarsel.get_use_day_night, ("led0",), False),
            (Tarsel.get_individual_led_intensity, ("led0", 2, MANUAL), 100),
            (Tarsel.get_day, (), True),
            (Tarsel.get_ir_cut_filter_available, (), True),
            (Tarsel.get_number_of_lights, (), 2),
        ]
        for getter, arguments, value in cases:
            with self.subTest(getter.__name__):
                got = getter(*arguments)
                self.assertIs(type(got), type(value))
                self.assertEqual(got, value)
        # The None that the stubs declare, checked at run time (mypy refuses to
        # look at the value of a function that returns None).
        self.assertIsNone(Tarsel.set_power_intensity(  # type: ignore[func-returns-value]
            "led0", 0.5))

    def test_led_arrays_go_as_lists_of_ints(self) -> None:
        # The setters' None, as above.
        self.assertIsNone(Tarsel.set_individual_led_intensity(  # type: ignore[func-returns-value]
            "led0", 2, 7, MANUAL))
        self.assertEqual(Tarsel.get_individual_led_intensity("led0", 2, MANUAL), 7)
        self.assertIsNone(Tarsel.set_individual_led_intensities(  # type: ignore[func-returns-value]
            "led1", [1, 2, 3, 4], MANUAL))
        self.assertEqual(Tarsel.get_individual_led_intensities("led1", MANUAL), [1, 2, 3, 4])

    def test_ranges_come_as_lists_of_range_records(self) -> None:
        cases = [
            (Tarsel.get_valid_intensity, "led0", (0, 100)),
            (Tarsel.get_valid_intensity, "led1", (0, 255)),
            (Tarsel.get_valid_angle_of_views, "led0", (10, 60)),
        ]
        for getter, light, bounds in cases:
            with self.subTest(getter.__name__, light=light):
                ranges = getter(light)
                self.assertEqual(len(ranges), 1)
                self.assertIsInstance(ranges[0], Tarsel.Range)
                self.assertEqual((ranges[0].lower, ranges[0].upper), bounds)

    def test_inventory_is_a_list_of_light_info_records(self) -> None:
        Tarsel.set_enabled("led1", False)
        lights = Tarsel.get_light_info()
        self.assertTrue(all(isinstance(light, Tarsel.LightInfo) for light in lights))
        self.assertEqual(
            [(light.light_id, light.type, light.number_of_leds, light.enabled, light.error,
              light.message) for light in lights],
            [("led0", "IR", 8, 1, 0, ""), ("led1", "white", 4, 0, 0, "")])

    def test_capability_is_a_flags_value(self) -> None:
        every_feature = Tarsel.Capability(0x7F)
        self.assertEqual(Tarsel.get_service_capability(), every_feature)
        self.assertIsInstance(Tarsel.get_service_capability(), Tarsel.Capability)
        simulator("SetCardFitted", GLib.Variant.new_boolean(False))
        self.assertEqual(Tarsel.get_service_capability(), 0)

    def test_failures_raise_the_librarys_error_with_its_code_and_message(self) -> None:
        domain = GLib.quark_to_string(Tarsel.error_quark())
        self.assertEqual(domain, "tarsel-error-quark")
        cases: list[tuple[Callable[..., object], tuple[object, ...], Tarsel.Error]] = [
            (Tarsel.set_intensity, ("led0", 1000), Tarsel.Error.INVALID_INTENSITY),
            (Tarsel.change_angle_of_illumination, ("led0", 500), Tarsel.Error.INVALID_ANGLE),
            (Tarsel.get_intensity, ("ledx",), Tarsel.Error.INVALID_LIGHT_ID),
            (Tarsel.get_enabled, ("led9",), Tarsel.Error.INVALID_LIGHT_ID),
            (Tarsel.get_current_angle_of_illumination, ("led1",), Tarsel.Error.NOT_SUPPORTED),
            (Tarsel.Watch.new, (["led0", "ledx"], 0, print), Tarsel.Error.INVALID_LIGHT_ID),
            (Tarsel.Watch.new, (None, 99, print), Tarsel.Error.INVALID_ARGUMENT),
        ]
        for call, arguments, code in cases:
            with self.subTest(call.__name__, arguments=arguments):
                error = self.expect_error(domain, code, call, *arguments)
                self.assertTrue(error.matches(Tarsel.error_quark(), code))
                self.assertEqual(error.message, Tarsel.get_error_message(code))
        simulator("FailNext", GLib.Variant.new_string("GetAllLED"), GLib.Variant.new_int32(6))
        self.expect_error(domain, Tarsel.Error.NO_CARD, Tarsel.get_light_info)

    def test_logic_service_refusals_keep_the_services_domain_and_code(self) -> None:
        cases = [
            (Tarsel.set_manual_intensity, ("led0", 1000), 2),
            (Tarsel.activate_light, ("led9", True), 1),
            (Tarsel.set_manual_angle_of_illumination, ("led1", 20), 4),
        ]
        for call, arguments, code in cases:
            with self.subTest(call.__name__):
                self.expect_error("tarsel-logic-error-quark", code, call, *arguments)

    def test_identifier_check_returns_the_number_part(self) -> None:
        cases = [("led007", (1, "007")), ("led+7", (1, "+7")), ("led-1", (0, None)),
                 ("LED1", (0, None)), (None, (0, None))]
        for light_id, outcome in cases:
            with self.subTest(light_id):
                self.assertEqual(tuple(Tarsel.validate_light_id(light_id)), outcome)

    def test_version_of_the_library_that_runs(self) -> None:
        running = (Tarsel.get_major_version(), Tarsel.get_minor_version(),
                   Tarsel.get_micro_version())
        self.assertEqual(running,
                         (Tarsel.MAJOR_VERSION, Tarsel.MINOR_VERSION, Tarsel.MICRO_VERSION))
        self.assertEqual("%d.%d.%d" % running, os.environ["TARSEL_PROJECT_VERSION"])

    def test_the_stubs_declare_what_the_namespace_has(self) -> None:
        stub = ast.parse(pathlib.Path(os.environ["TARSEL_PYTHON_STUB"]).read_text())
        self.assertEqual(declared(stub.body), public(Tarsel))
        for node in stub.body:
            if isinstance(node, ast.ClassDef):
                with self.subTest(node.name):
                    # An enumeration's or flags' int methods are int's.
                    self.assertEqual(declared(node.body), public(getattr(Tarsel, node.name), int)
                                     if node.bases else public(getattr(Tarsel, node.name)))

    def test_many_inventory_and_range_calls_leave_the_heap_as_it_was(self) -> None:
        def rounds(count: int) -> None:
            for _ in range(count):
                Tarsel.get_light_info()
                Tarsel.get_valid_intensity("led0")

        rounds(50)  # GLib's and the binding's own caches settle
        before = heap_in_use()
        rounds(300)
        # Left behind, the two texts of each record alone would add some
        # 38 KiB; what GLib's tables resize to varies by about 9 KiB.
        self.assertLess(heap_in_use() - before, 24 * 1024)

def outcome_of(call: Callable[[], object]) -> object:
    """What a call gives, or the (domain, code, message) it raises."""
    try:
        value = call()
    except GLib.Error as error:
        return ("error", error.domain, error.code, error.message)
    if isinstance(value, list):
        return [tuple(getattr(item, field) for field in ("lower", "upper"))
                if isinstance(item, Tarsel.Range) else (item.light_id, item.type, item.error)
                if isinstance(item, Tarsel.LightInfo) else item for item in value]
    return value


class MainLoop(unittest.TestCase):
    """The asynchronous forms with callbacks on a GLib main loop."""

    def setUp(self) -> None:
        simulator("Reset")

    def run_async(self, name: str, *inputs: object,
                  cancellable: Gio.Cancellable | None = None) -> list[Any]:
        """Runs Tarsel.<name>_async on a loop; gives what its callback got and
        the outcome of <name>_finish."""
        loop = GLib.MainLoop()
        got: list[Any] = []

        def done(*arguments: Any) -> None:
            got.append(arguments)
            got.append(outcome_of(lambda: getattr(Tarsel, f"{name}_finish")(arguments[1])))
            loop.quit()

        getattr(Tarsel, f"{name}_async")(*inputs, cancellable, done, "data")
        self.assertEqual(got, [], "the callback came from inside _async")
        loop.run()
        return got

    def test_finish_gives_what_the_blocking_call_gives(self) -> None:
        cases: list[tuple[Any, ...]] = [
            ("get_intensity", "led0"),
            ("set_intensity", "led0", 40),
            ("get_intensity", "led0"),
            ("set_intensity", "led0", 1000),
            ("get_intensity", "ledx"),
            ("get_current_angle_of_illumination", "led1"),
            ("get_individual_led_intensities", "led0", MANUAL),
            ("get_valid_intensity", "led1"),
            ("get_light_info",),
            ("get_number_of_lights",),
            ("get_service_capability",),
            ("set_manual_intensity", "led0", 1000),
            ("activate_light", "led9", True),
        ]
        for name, *inputs in cases:
            with self.subTest(name, inputs=inputs):
                blocking = outcome_of(lambda: getattr(Tarsel, name)(*inputs))
                (source, result, user_data), outcome = self.run_async(name, *inputs)
                self.assertEqual((source, user_data), (None, "data"))
                self.assertIsInstance(result, Gio.AsyncResult)
                self.assertEqual(outcome, blocking)

    def test_a_cancelled_call_ends_cancelled(self) -> None:
        cancellable = Gio.Cancellable()
        cancellable.cancel()
        _, outcome = self.run_async("set_intensity", "led0", 7, cancellable=cancellable)
        self.assertEqual(outcome[:3], ("error", "g-io-error-quark", Gio.IOErrorEnum.CANCELLED))
        self.assertNotEqual(Tarsel.get_intensity("led0"), 7)


class Watch(unittest.TestCase):
    """The watch's callback through PyGObject, on a GLib main loop."""

    def setUp(self) -> None:
        simulator("Reset")
        self.loop = GLib.MainLoop()

    def test_events_carry_python_values_and_outlive_their_callback(self) -> None:
        events: list[Tarsel.WatchEvent] = []
        data: list[str] = []

        def on_event(event: Tarsel.WatchEvent, user_data: str) -> None:
            events.append(event)
            data.append(user_data)
            if event.is_initial() and event.get_setting() == "intensity":
                # Read in this round already, so the next one finds the change.
                Tarsel.set_intensity("led0", 40)
            elif not event.is_initial():
                self.loop.quit()

        watch = Tarsel.Watch.new(["led0"], 100, on_event, "data")
        self.loop.run()
        del watch
        self.assertEqual(set(data), {"data"})
        self.assertEqual([event.get_sequence() for event in events],
                         list(range(1, len(events) + 1)))
        added = [event for event in events if event.get_kind() == Tarsel.WatchEventKind.LIGHT_ADDED]
        self.assertEqual([(event.get_light_id(), event.get_setting(), event.get_value())
                          for event in added], [("led0", None, None)])
        initial = {(event.get_light_id(), event.get_setting()): event.get_value()
                   for event in events if event.is_initial() and event.get_setting()}
        cases: list[tuple[str | None, str, str, object]] = [
            (None, "day", "b", True),
            ("led0", "intensity", "i", 100),
            ("led0", "enabled", "b", True),
            ("led0", "type", "s", "IR"),
            ("led0", "manual-led-intensities", "ai", [100] * 8),
            ("led0", "valid-angle", "(ii)", (10, 60)),
        ]
        for light, setting, type_string, value in cases:
            with self.subTest(setting):
                variant = initial[(light, setting)]
                self.assertIsNotNone(variant)
                assert variant is not None  # for the type checker
                self.assertEqual((variant.get_type_string(), variant.unpack()),
                                 (type_string, value))
        change = events[-1]
        previous = change.get_previous()
        value = change.get_value()
        assert previous is not None and value is not None
        self.assertEqual((change.get_kind(), change.get_light_id(), change.get_setting(),
                          value.unpack(), previous.unpack(), change.is_initial()),
                         (Tarsel.WatchEventKind.CHANGED, "led0", "intensity", 40, 100, False))
        self.assertIsInstance(change.get_time(), int)

    def test_released_in_its_callback_it_calls_back_no_more_and_lets_its_data_go(self) -> None:
        class Data:
            pass

        data = Data()
        data_alive = weakref.ref(data)
        calls = 0
        watch: Tarsel.Watch | None = None

        def on_event(_event: Tarsel.WatchEvent, _data: Data) -> None:
            nonlocal calls, watch
            calls += 1
            watch = None  # the last reference: the rest of the initial events never come
            self.loop.quit()

        watch = Tarsel.Watch.new(None, 100, on_event, data)
        del data
        self.loop.run()
        # Five intervals more, for an event that should not come.
        GLib.timeout_add(500, self.loop.quit)
        self.loop.run()
        self.assertEqual(calls, 1)
        self.assertIsNone(data_alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
