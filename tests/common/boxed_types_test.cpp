// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The records' boxed types, through which bindings copy and free them.
#include <gtest/gtest.h>

#include "tarsel.h"

namespace {

// Checks that the GLib boxed types for the range and light info records copy and free them
// correctly. Copies are made and released through the generic GLib functions, as a binding would
// do it, and compared field by field with the source. A light record's copy owns its two texts but
// shares the message pointer with the original.
TEST(BoxedRange, CopiesAndFreesThroughItsType) {
  ASSERT_TRUE(G_TYPE_IS_BOXED(TARSEL_TYPE_RANGE));
  EXPECT_STREQ(g_type_name(TARSEL_TYPE_RANGE), "TarselRange");
  // The lower bound is above the upper one on purpose: copying must neither reorder nor reject the
  // values.
  const TarselRange range{100, -5};
  auto* copy = static_cast<TarselRange*>(g_boxed_copy(TARSEL_TYPE_RANGE, &range));
  ASSERT_NE(copy, &range);
  EXPECT_EQ(copy->lower, 100);
  EXPECT_EQ(copy->upper, -5);
  g_boxed_free(TARSEL_TYPE_RANGE, copy);
  // Null is passed to the record functions directly, because g_boxed_copy and g_boxed_free do not
  // accept it.
  EXPECT_EQ(tarsel_range_copy(nullptr), nullptr);
  tarsel_range_free(nullptr);
}

TEST(BoxedLightInfo, CopiesTheTextsAndSharesTheMessage) {
  const char* const message = "Failed to get enable state";
  // The texts are string literals, so these records must never be given to the free function; only
  // their copies are. The last record has null texts, which a copy must keep null.
  const TarselLightInfo records[] = {
      {const_cast<char*>("led3"), const_cast<char*>("abc"), 1, 0, 1, 1, 0, 8, 0, ""},
      {const_cast<char*>("led4"), const_cast<char*>("IR"), 0, 0, 0, 0, 0, 4, 1, message},
      {nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1, "Failed to get info on light group"},
  };
  ASSERT_TRUE(G_TYPE_IS_BOXED(TARSEL_TYPE_LIGHT_INFO));
  EXPECT_STREQ(g_type_name(TARSEL_TYPE_LIGHT_INFO), "TarselLightInfo");
  for (const TarselLightInfo& record : records) {
    SCOPED_TRACE(record.message);
    auto* copy = static_cast<TarselLightInfo*>(g_boxed_copy(TARSEL_TYPE_LIGHT_INFO, &record));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->light_id, record.light_id);
    EXPECT_STREQ(copy->type, record.type);
    // Null texts are equal pointers in source and copy, so the test for separate storage applies
    // only when there is text.
    if (record.light_id != nullptr) {
      EXPECT_NE(copy->light_id, record.light_id);
      EXPECT_NE(copy->type, record.type);
    }
    EXPECT_EQ(copy->enabled, record.enabled);
    EXPECT_EQ(copy->sync_day_night, record.sync_day_night);
    EXPECT_EQ(copy->state, record.state);
    EXPECT_EQ(copy->automatic_intensity, record.automatic_intensity);
    EXPECT_EQ(copy->automatic_angle_of_illumination, record.automatic_angle_of_illumination);
    EXPECT_EQ(copy->number_of_leds, record.number_of_leds);
    EXPECT_EQ(copy->error, record.error);
    // Compares the pointers, not the text. Freeing the copy must leave the message alone, as it is
    // a literal here.
    EXPECT_EQ(copy->message, record.message);
    g_boxed_free(TARSEL_TYPE_LIGHT_INFO, copy);
  }
  EXPECT_EQ(tarsel_light_info_copy(nullptr), nullptr);
  tarsel_light_info_free(nullptr);
}

}  // namespace
