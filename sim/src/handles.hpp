// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The GLib handles the simulator uses: the shared ones, and its own.
#pragma once

#include "common/glib_handles.hpp"

namespace tarsel::sim {

using internal::cancellable_ptr;
using internal::connection_ptr;
using internal::error_ptr;
using internal::free_memory;
using internal::handle;
using internal::main_loop_ptr;
using internal::node_info_ptr;
using internal::object_ptr;
using internal::strv_ptr;
using internal::text_ptr;
using internal::variant_ptr;

using key_file_ptr = handle<GKeyFile, g_key_file_unref>;
using subprocess_ptr = object_ptr<GSubprocess>;
using launcher_ptr = object_ptr<GSubprocessLauncher>;

}  // namespace tarsel::sim
