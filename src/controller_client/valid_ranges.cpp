// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

namespace {

// Reads the first (lower, upper) pair of a range reply by position, level by
// level, and stores a new list of one cell. Every malformed level is error 10.
int get_range_list(variant_ptr reply, GList** ranges, GError** error) {
  // Each child is held by its own variant_ptr, so its parent can be dropped as soon as the child
  // is taken. For a reply of the shape ([(0, 100)],) the steps give [(0, 100)], then (0, 100),
  // then 0 and 100.
  variant_ptr container = child_at(reply.get(), 0);
  reply.reset();
  variant_ptr pair = child_at(container.get(), 0);
  container.reset();
  variant_ptr lower = child_at(pair.get(), 0);
  variant_ptr upper = child_at(pair.get(), 1);
  pair.reset();
  int bounds[2] = {0, 0};
  // The levels above are not checked one by one; this test decides for all of them. Reading into
  // local bounds leaves *ranges untouched on failure.
  if (!lower || !upper || !int32_value::read(lower.get(), &bounds[0]) ||
      !int32_value::read(upper.get(), &bounds[1])) {
    tarsel_set_error(error, TARSEL_ERROR_INTERNAL);
    return 0;
  }
  auto* range = g_new(TarselRange, 1);
  range->lower = bounds[0];
  range->upper = bounds[1];
  *ranges = g_list_append(nullptr, range);
  return 1;
}

// Checks the output pointer before any call is made, then hands the reply to get_range_list, whose
// result becomes the return value.
int range_getter(const char* light_id, const char* interface, const char* member, GList** ranges,
                 GError** error) noexcept {
  if (!outputs_given(error, ranges)) return 0;
  return run_call(error, [&] {
    return controller_call(
        light{light_id}, interface, member,
        [ranges](variant_ptr reply, GError** failure) {
          return get_range_list(std::move(reply), ranges, failure);
        },
        error);
  });
}

}  // namespace

extern "C" int ts_get_valid_angle_of_views(const char* light_id, GList** ranges,
                                           GError** error) noexcept {
  return range_getter(light_id, zoom_interface, "GetValidAngleOfViews", ranges, error);
}

extern "C" int ts_get_valid_intensity(const char* light_id, GList** ranges,
                                      GError** error) noexcept {
  return range_getter(light_id, common_interface, "GetValidIntensities", ranges, error);
}

// Matches the g_new in get_range_list. It frees the range but not its list cell, so
// g_list_free_full with this function releases both.
extern "C" void ts_free_range_list_elem(gpointer range) noexcept {
  g_free(range);
}
