// The GLib handles the benchmark uses.
#pragma once

#include "common/glib_handles.hpp"

namespace tarsel::bench {

using internal::connection_ptr;
using internal::error_ptr;
using internal::handle;
using internal::main_context_ptr;
using internal::main_loop_ptr;
using internal::node_info_ptr;
using internal::proxy_ptr;
using internal::text_ptr;
using internal::variant_ptr;

}  // namespace tarsel::bench
