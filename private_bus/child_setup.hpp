// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// How the children of our programs (the bus daemon, the command of
// `tarsel-sim run`, the programs tests and benchmarks start) are set up
// between fork and exec, and how they are ended.
#pragma once

#include <glib.h>

#include <csignal>

namespace tarsel::bus {

// A GSpawnChildSetupFunc; parent is the spawning process's pid, given with
// GINT_TO_POINTER. The handlers the parent installed act no more, and the
// child gets SIGTERM from the kernel when the spawning thread ends, the
// parent killed outright included. Spawn from the thread that lives as long
// as the child should (the main thread): the kernel watches the thread.
void end_with_parent(gpointer parent);

// The signal (SIGTERM unless told) to a child spawned with
// G_SPAWN_DO_NOT_REAP_CHILD, then waits for it and closes its pid. Nothing
// happens for a pid of 0 or less.
void terminate_child(GPid pid, int signal_number = SIGTERM);

}  // namespace tarsel::bus
