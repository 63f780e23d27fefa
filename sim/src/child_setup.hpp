// What the simulator's children (the bus daemon, the command of `run`) do
// between fork and exec.
#pragma once

#include <glib.h>

namespace tarsel::sim {

// A GSpawnChildSetupFunc; parent is the spawning process's pid, given with
// GINT_TO_POINTER. The handlers the parent installed act no more, and the
// child gets SIGTERM from the kernel when the spawning thread ends, the
// parent killed outright included. Spawn from the thread that lives as long
// as the process (the main thread): the kernel watches the thread.
void end_with_parent(gpointer parent);

}  // namespace tarsel::sim
