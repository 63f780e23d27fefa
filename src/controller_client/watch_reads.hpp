// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// What a watch reads: each setting through the asynchronous form of its
// getter, its outcome as a GVariant of the setting's type. The reads write
// no diagnostic lines: a watch of a service that is gone would write one per
// read, every interval.
#pragma once

#include "common/glib_handles.hpp"
#include "tarsel.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarsel::internal {

enum class read_status {
  value,
  not_supported,
  no_card,
  power_class,
  unreachable,
  failed,
  cancelled
};

struct setting_read {
  read_status status = read_status::failed;
  variant_ptr value;
};

using setting_value = std::pair<const char*, variant_ptr>;

// One setting of a light, or of the device (the light is then ignored).
struct setting_reader {
  const char* setting;
  void (*start)(const char* light_id, GCancellable* cancellable, GAsyncReadyCallback callback,
                gpointer user_data);
  setting_read (*finish)(GAsyncResult* result);
};

// Read in every round, and once when a light appears (or is probed again).
std::span<const setting_reader> changing_light_settings();
std::span<const setting_reader> constant_light_settings();

extern const setting_reader day_setting;
extern const setting_reader card_setting;
extern const setting_reader ir_cut_filter_setting;

// A light of the inventory, with the settings its group gives (none when
// the group could not be read).
struct listed_light {
  std::string id;
  std::vector<setting_value> values;
};

struct inventory_read {
  read_status status = read_status::failed;
  std::vector<listed_light> lights;
};

void start_inventory_read(GCancellable* cancellable, GAsyncReadyCallback callback,
                          gpointer user_data);
inventory_read finish_inventory_read(GAsyncResult* result);

}  // namespace tarsel::internal
