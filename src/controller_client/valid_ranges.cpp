// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/call_shapes.hpp"

using namespace tarsel::internal;

namespace {

// Reads the first (lower, upper) pair of a range reply by position, level by
// level, and stores a new list of one cell. Every malformed level is error 10.
struct first_range {
  using output_types = std::tuple<GList*>;

  static int read(variant_ptr reply, GError** error, GList** ranges) {
    variant_ptr container = child_at(reply.get(), 0);
    reply.reset();
    variant_ptr pair = child_at(container.get(), 0);
    container.reset();
    variant_ptr lower = child_at(pair.get(), 0);
    variant_ptr upper = child_at(pair.get(), 1);
    pair.reset();
    int bounds[2] = {0, 0};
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

  static void discard(GList*& ranges) { g_list_free_full(ranges, g_free); }
};

}  // namespace

TARSEL_DEFINE_CALL(ts_get_valid_angle_of_views, (const char* light_id), (GList * *ranges), (ranges),
                   light_call<first_range>(light_id, zoom_interface, "GetValidAngleOfViews"))

TARSEL_DEFINE_CALL(ts_get_valid_intensity, (const char* light_id), (GList * *ranges), (ranges),
                   light_call<first_range>(light_id, common_interface, "GetValidIntensities"))

extern "C" void ts_free_range_list_elem(gpointer range) noexcept {
  g_free(range);
}
