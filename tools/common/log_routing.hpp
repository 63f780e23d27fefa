// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Keeps the library's diagnostic lines, and GLib's own messages, off
// standard output so that it carries only the command's result.
#pragma once

namespace tarselctl {

// Installs the handlers; call before any library call. Everything goes to
// standard error: GLib's warnings always, its debug messages as
// G_MESSAGES_DEBUG asks, the library's diagnostic lines only once verbose
// output is switched on.
void route_log_to_stderr();
void set_verbose_log(bool on);

}  // namespace tarselctl
