// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's ts_get_intensity written out by hand with plain GLib, to
// measure the library against: the floor, a bare call on a held connection,
// and the proxy-per-call sequence the library is built on, with and without
// the private main context that the library wraps around each call, and with
// GLib's default proxy flags for comparison.
#pragma once

#include "common/glib_handles.hpp"

#include <gio/gio.h>

namespace tarsel::bench {

inline constexpr const char* controller_name = "com.nofa.Corvane";
inline constexpr const char* first_light_path = "/com/nofa/Corvane/led/0";
inline constexpr const char* common_interface = "com.nofa.Corvane.Common";

// The process's shared system-bus connection, held for as long as the handle
// lives; while someone holds it, every call of the process reuses it.
internal::connection_ptr hold_system_bus();

// (a) One GetIntensity on a connection the caller holds.
bool floor_get_intensity(GDBusConnection* connection, int* intensity, GError** error);

// (b-plain) A proxy with the library's flags (no properties loaded, no
// signals subscribed) on the system bus, one GetIntensity, the proxy
// released. The proxy's leftovers stay queued on the thread's default context.
bool plain_get_intensity(int* intensity, GError** error);

// (b-context) The same inside a new main context pushed as the thread
// default, drained and popped afterwards, as the library does.
bool plain_get_intensity_in_private_context(int* intensity, GError** error);

// (b-none) b-context with G_DBUS_PROXY_FLAGS_NONE: the proxy loads the
// object's properties (GetAll) and subscribes to its signals, as the library
// did before.
bool loading_get_intensity_in_private_context(int* intensity, GError** error);

}  // namespace tarsel::bench
