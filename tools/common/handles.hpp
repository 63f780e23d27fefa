// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Owning handles for what the library hands out: each releases its resource
// exactly once, the way the library says it must be released.
#pragma once

#include "common/glib_handles.hpp"

#include <tarsel.h>

#include <memory>

namespace tarselctl {

using tarsel::internal::error_ptr;
using tarsel::internal::main_loop_ptr;
using tarsel::internal::text_ptr;
using tarsel::internal::variant_ptr;

inline void free_range_list(GList* list) {
  g_list_free_full(list, ts_free_range_list_elem);
}

using int_array_ptr =
    std::unique_ptr<int[], tarsel::internal::deleter<int, tarsel::internal::free_memory<int>>>;
using range_list_ptr = tarsel::internal::handle<GList, free_range_list>;
using date_time_ptr = tarsel::internal::handle<GDateTime, g_date_time_unref>;
using watch_ptr = tarsel::internal::handle<TarselWatch, ts_watch_unref>;

// The inventory is released together with its record count.
struct light_info_deleter {
  int count = 0;
  void operator()(TarselLightInfo* infos) const noexcept { ts_get_light_info_free(infos, count); }
};
using light_info_ptr = std::unique_ptr<TarselLightInfo[], light_info_deleter>;

}  // namespace tarselctl
