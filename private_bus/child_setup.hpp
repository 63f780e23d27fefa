// What the children of our programs (the bus daemon, the command of
// `tarsel-sim run`, the programs tests and benchmarks start) do between fork
// and exec.
#pragma once

#include <glib.h>

namespace tarsel::bus {

// A GSpawnChildSetupFunc; parent is the spawning process's pid, given with
// GINT_TO_POINTER. The handlers the parent installed act no more, and the
// child gets SIGTERM from the kernel when the spawning thread ends, the
// parent killed outright included. Spawn from the thread that lives as long
// as the child should (the main thread): the kernel watches the thread.
void end_with_parent(gpointer parent);

}  // namespace tarsel::bus
