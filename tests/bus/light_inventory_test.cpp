// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bus_test_support.hpp"
#include "harness/log_capture.hpp"

#include <string>
#include <vector>

namespace tarsel::test {
namespace {

// Each field is a three-character name, a three-digit length and that many characters of value.
// "LED0011" is LED, 001, "1": one group. "L00058" opens group 0 with 58 characters: 9 for
// "TYP003abc" and 7 for each of the seven fields after it.
constexpr const char* one_group =
    "LED0011L00058TYP003abcLID0013NRL0018EBL0011DNM0010STT0011AIN0011AIL0010";

// A reply that fails the inventory with the library's error `code`.
struct failing_reply {
  const char* name;
  reply response;
  int code;
};

class LightInventory : public ControllerTest {
 protected:
  // Sets the reply to GetAllLED on the root object, the single call that both the array and the
  // list form are decoded from.
  void answer(reply response) { controller.on(root_path, common, "GetAllLED", response); }

  // A marker that is never dereferenced: the address is not null and no result of the library can
  // equal it, so any write to the output is noticed. It must be declared before infos, which is
  // initialised from it.
  TarselLightInfo* const no_array = reinterpret_cast<TarselLightInfo*>(&error);
  TarselLightInfo* infos = no_array;
  int count = untouched;
};

TEST_F(LightInventory, FetchesTheTextInOneCallAndDecodesIt) {
  answer(reply_value(g_variant_new("(s)", one_group)));
  log_capture log;
  ASSERT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  // An assertion, because the record is read through infos[0] next.
  ASSERT_EQ(count, 1);
  const TarselLightInfo& group = infos[0];
  // The text holds only the number, LID "3"; the decoder puts "led" in front, so the result can be
  // passed straight to the other functions.
  EXPECT_STREQ(group.light_id, "led3");
  EXPECT_STREQ(group.type, "abc");
  EXPECT_EQ(group.enabled, 1);
  EXPECT_EQ(group.sync_day_night, 0);
  EXPECT_EQ(group.state, 1);
  EXPECT_EQ(group.automatic_intensity, 1);
  EXPECT_EQ(group.automatic_angle_of_illumination, 0);
  EXPECT_EQ(group.number_of_leds, 8);
  EXPECT_EQ(group.error, 0);
  // A record without an error has an empty message, not a null one.
  EXPECT_STREQ(group.message, "");
  // Releases the array together with the texts of its records, which is why it needs the count.
  ts_get_light_info_free(infos, count);
  EXPECT_TRUE(log.lines().empty());
  expect_one_call(root_path, common, "GetAllLED", "()");
}

TEST_F(LightInventory, FetchFailuresAreLoggedAndLeaveBothOutputsAlone) {
  const failing_reply cases[] = {
      {"no card", reply_corvane_error(6), TARSEL_ERROR_NO_CARD},
      {"bus error", reply_dbus_error("org.freedesktop.DBus.Error.Failed", "x"),
       TARSEL_ERROR_INTERNAL},
      {"empty reply", reply_empty(), TARSEL_ERROR_INTERNAL},
      {"not a string", reply_value(g_variant_new("(i)", 1)), TARSEL_ERROR_INTERNAL},
  };
  for (const auto& [name, response, code] : cases) {
    SCOPED_TRACE(name);
    answer(response);
    // Created anew for each case, so the single line expected below belongs to this case alone.
    log_capture log;
    EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 0);
    expect_tarsel_error(error, code);
    EXPECT_EQ(infos, no_array);
    EXPECT_EQ(count, untouched);
    ASSERT_EQ(log.lines().size(), 1u);
    // The text in parentheses is the fixed message of the converted code, not the message that
    // came from the bus.
    EXPECT_EQ(log.lines()[0],
              std::string{"Failed to get LED info ("} + tarsel_get_error_message(code) + ")");
    // Repeats the failure without an error argument. It has to follow the log checks, which allow
    // for one failed call only.
    EXPECT_EQ(ts_get_light_info(&infos, &count, nullptr), 0);
  }
}

TEST_F(LightInventory, MissingOutputsSendAndLogNothing) {
  log_capture log;
  EXPECT_EQ(ts_get_light_info(nullptr, &count, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ts_get_light_info(&infos, nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  expect_nothing_sent();
  EXPECT_TRUE(log.lines().empty());
}

// The reply readers take an object path or a signature as text: the decoder
// is reached, which a refused reply ("Failed to get LED info") never is.
TEST_F(LightInventory, ObjectPathAndSignatureRepliesAreDecodedAsText) {
  // An object path must begin with "/", so the text opens with an unknown field named "/ab" of
  // length 000, which is skipped. "LED0010" then gives a count of 0, and the call succeeds with no
  // array at all.
  answer(reply_value(g_variant_new("(o)", "/ab000LED0010")));
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(infos, nullptr);

  // "ai" is a valid signature but too short for even one field header, so the failure comes from
  // the decoder, as its log line confirms.
  answer(reply_value(g_variant_new("(g)", "ai")));
  log_capture log;
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Incomplete/invalid data received"});
}

TEST_F(LightInventory, UndecodableTextIsAnInternalError) {
  // The count alone decides success: "LED0012" announces two groups and contains neither, yet the
  // call returns 1 and an array of two records that must be freed.
  answer(reply_value(g_variant_new("(s)", "LED0012")));
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  EXPECT_EQ(count, 2);
  ts_get_light_info_free(infos, count);
  // The pointer is stale after the free. Both outputs go back to their markers so that the failing
  // call below can be seen to leave them alone.
  infos = no_array;
  count = untouched;
  // "0x1" is not a decimal length, so the text cannot be divided into fields, and the well-formed
  // "LED0011" behind it does not rescue the call.
  answer(reply_value(g_variant_new("(s)", "XYZ0x1LED0011")));
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  EXPECT_EQ(infos, no_array);
  EXPECT_EQ(count, untouched);
}

// The list form against the array form: the same records, each allocated by
// itself and owning its texts.
class LightInventoryList : public LightInventory {
 protected:
  // The same kind of marker as no_array. A null start would not do, because null is also the valid
  // empty list.
  GList* const no_list = reinterpret_cast<GList*>(&error);
  GList* list = no_list;
};

// Group 0 complete, group 1 without EBL, group 2 missing altogether.
constexpr const char* three_groups =
    "LED0013L00058TYP003abcLID0013NRL0018EBL0011DNM0010STT0011AIN0011AIL0010"
    "L01053TYP005whiteLID0017NRL0014DNM0011STT0010AIN0010AIL0011";

TEST_F(LightInventoryList, HoldsTheArraysRecordsEachAllocatedByItself) {
  answer(reply_value(g_variant_new("(s)", three_groups)));
  ASSERT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  ASSERT_EQ(count, 3);
  // Starts after the array call, which decodes the same text, so that only the lines logged by the
  // list form are compared below.
  log_capture log;
  ASSERT_EQ(ts_get_light_info_list(&list, &error), 1);
  // The length is asserted first because the loop uses the position in the list as an index into
  // the array of three.
  ASSERT_EQ(g_list_length(list), 3u);
  int index = 0;
  for (GList* cell = list; cell != nullptr; cell = cell->next, ++index) {
    SCOPED_TRACE(index);
    const auto* got = static_cast<const TarselLightInfo*>(cell->data);
    // Cells come in the order of the groups. The comparison includes error and message, so the
    // incomplete group 1 and the missing group 2 must be described alike in both forms.
    const TarselLightInfo& wanted = infos[index];
    EXPECT_STREQ(got->light_id, wanted.light_id);
    EXPECT_STREQ(got->type, wanted.type);
    EXPECT_EQ(got->enabled, wanted.enabled);
    EXPECT_EQ(got->sync_day_night, wanted.sync_day_night);
    EXPECT_EQ(got->state, wanted.state);
    EXPECT_EQ(got->automatic_intensity, wanted.automatic_intensity);
    EXPECT_EQ(got->automatic_angle_of_illumination, wanted.automatic_angle_of_illumination);
    EXPECT_EQ(got->number_of_leds, wanted.number_of_leds);
    EXPECT_EQ(got->error, wanted.error);
    EXPECT_STREQ(got->message, wanted.message);
  }
  ts_get_light_info_free(infos, count);
  // The failed groups are logged as by the array form.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Failed to get enable state",
                                                   "Failed to get info on light group"}));
  // Records freed one by one, out of order: a record that shared a block
  // with another, or a text it did not own, shows under the sanitizers.
  GList* middle = list->next;
  // Takes the cell out without freeing it and returns the head to go on with. Its record is then
  // freed on its own, and g_list_free releases just the cell, as it does not touch the data.
  list = g_list_remove_link(list, middle);
  tarsel_light_info_free(static_cast<TarselLightInfo*>(middle->data));
  g_list_free(middle);
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(tarsel_light_info_free));
}

// Field lengths that end inside a character: TYP takes "a" and the first
// byte of "é", LID "1" and the first byte of another; each second byte
// opens an unknown field, which the decoder skips.
TEST_F(LightInventoryList, TextsCutInsideACharacterAreMadeValidUtf8ButTheArrayKeepsTheBytes) {
  // The literals are split after \xa9 because a hex escape takes in every hex digit that follows,
  // and A, B, C and D are such digits. The left-over byte 0xA9 forms the name of an unknown field
  // with "AB" or "CD", and its length 000 lets the decoder go straight on.
  const std::string group =
      "TYP002a\xc3\xa9"
      "AB000LID0021\xc3\xa9"
      "CD000"
      "NRL0018EBL0011DNM0010STT0011AIN0011AIL0010";
  // Guards the hand-written length in "L00070": 9 + 14 + 5 + 42 bytes make 70, and a change to the
  // group must change that number too.
  ASSERT_EQ(group.size(), 70u);
  const std::string text = "LED0011L00070" + group;
  // A D-Bus string must be valid UTF-8 as a whole. Only the cut at a field's length, counted in
  // bytes, breaks a character apart.
  ASSERT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr));
  answer(reply_value(g_variant_new("(s)", text.c_str())));
  ASSERT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  ASSERT_EQ(count, 1);
  // The array form hands out the two bytes of the field as they are, so its texts need not be
  // valid UTF-8.
  EXPECT_STREQ(infos[0].type, "a\xc3");
  EXPECT_STREQ(infos[0].light_id, "led1\xc3");
  ts_get_light_info_free(infos, count);

  ASSERT_EQ(ts_get_light_info_list(&list, &error), 1);
  ASSERT_EQ(g_list_length(list), 1u);
  const auto* record = static_cast<const TarselLightInfo*>(list->data);
  // The list form puts U+FFFD in place of the lone 0xC3 byte, and this does not count as an error
  // of the record.
  EXPECT_STREQ(record->type, "a\uFFFD");
  EXPECT_STREQ(record->light_id, "led1\uFFFD");
  EXPECT_EQ(record->error, 0);
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(tarsel_light_info_free));
}

TEST_F(LightInventoryList, DeviceWithoutGroupsGivesTheEmptyList) {
  answer(reply_value(g_variant_new("(s)", "LED0010")));
  // Null is GLib's empty list, so a caller tells this from a failure by the return value and not
  // by the pointer.
  EXPECT_EQ(ts_get_light_info_list(&list, &error), 1);
  EXPECT_EQ(list, nullptr);
}

TEST_F(LightInventoryList, FailuresLeaveTheOutputAlone) {
  // The last two cases reach the decoder: one has a length that is no number, the other reads as
  // LED, 002, "11", a count of eleven groups, which fails the whole call instead of giving records
  // with errors.
  const failing_reply cases[] = {
      {"no card", reply_corvane_error(6), TARSEL_ERROR_NO_CARD},
      {"not a string", reply_value(g_variant_new("(i)", 1)), TARSEL_ERROR_INTERNAL},
      {"no count", reply_value(g_variant_new("(s)", "XYZ0x1LED0011")), TARSEL_ERROR_INTERNAL},
      {"eleven groups", reply_value(g_variant_new("(s)", "LED00211")), TARSEL_ERROR_INTERNAL},
  };
  for (const auto& [name, response, code] : cases) {
    SCOPED_TRACE(name);
    answer(response);
    EXPECT_EQ(ts_get_light_info_list(&list, &error), 0);
    expect_tarsel_error(error, code);
    EXPECT_EQ(list, no_list);
    // The same failure without an error argument must not depend on having a place to report it.
    EXPECT_EQ(ts_get_light_info_list(&list, nullptr), 0);
  }
  // Every case above sent calls, which would otherwise be counted by the check that a missing
  // output sends nothing.
  controller.clear_calls();
  EXPECT_EQ(ts_get_light_info_list(nullptr, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INVALID_ARGUMENT);
  expect_nothing_sent();
}

}  // namespace
}  // namespace tarsel::test
