// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "controller_client/inventory_decoder.hpp"

#include "diagnostic_capture.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using tarsel::internal::decode_light_inventory;

namespace {

// Builds inventory texts and checks what decode_light_inventory makes of them, and what
// ts_get_light_info_free releases. Texts grow from the inside out: a field is a three-character
// tag, a three-digit length and the value ("abc" under TYP gives TYP003abc), eight fields make a
// group, and groups become the values of L00, L01, ... behind the LED count. Each text then goes
// through a `decoding`, which keeps the result, array, count, error and log lines for comparison
// and frees the array at the end of its scope.
std::string field(std::string_view tag, std::string_view value) {
  char length[8];
  // The length counts bytes, not characters. Values must stay below 1000 bytes: a fourth digit
  // would be read as the start of the value.
  std::snprintf(length, sizeof length, "%03zu", value.size());
  return std::string{tag} + length + std::string{value};
}

std::string concat(std::initializer_list<std::string> fields) {
  std::string text;
  for (const std::string& item : fields) text += item;
  return text;
}

// The defaults are what expect_example_group compares with, so the two must change together.
struct group_values {
  std::string type = "abc";
  std::string light_id = "3";
  std::string number_of_leds = "8";
  std::string enabled = "1";
  std::string sync_day_night = "0";
  std::string state = "1";
  std::string automatic_intensity = "1";
  std::string automatic_angle = "0";
};

// AIL has to stay last, because GroupTextIsCutTo127Characters relies on the cut falling into it.
// With the default values the text is 58 bytes long.
std::string group_text(const group_values& v) {
  return concat({field("TYP", v.type), field("LID", v.light_id), field("NRL", v.number_of_leds),
                 field("EBL", v.enabled), field("DNM", v.sync_day_night), field("STT", v.state),
                 field("AIN", v.automatic_intensity), field("AIL", v.automatic_angle)});
}

// Good for indexes 0 to 9 only; 10 would give the four characters "L010" and shift the length
// behind them.
std::string group_tag(int index) {
  return "L0" + std::to_string(index);
}

// An inventory text with one field per group, tagged L00, L01, ...
std::string inventory(const std::vector<std::string>& groups) {
  // The count is decimal text, so its length varies: one group gives LED0011, ten give LED00210.
  std::string text = field("LED", std::to_string(groups.size()));
  for (std::size_t i = 0; i < groups.size(); ++i)
    text += field(group_tag(static_cast<int>(i)), groups[i]);
  return text;
}

// A marker that is compared but never dereferenced. It is not null because a count of zero sets
// the caller's pointer to null, while a failure leaves the pointer as it was, and the tests must
// tell the two apart.
TarselLightInfo* const untouched_array = reinterpret_cast<TarselLightInfo*>(0x1);
constexpr int untouched_count = -12345;

// One decoding with its outcome; releases what the decoder handed out.
struct decoding {
  explicit decoding(const std::string& text, bool want_error = true) {
    // The capture covers the decoding alone and ends with the constructor, so its lines are copied
    // to `log` before it goes.
    diagnostic_capture diagnostics;
    result = decode_light_inventory(text.c_str(), &infos, &count, want_error ? &error : nullptr);
    log = diagnostics.lines();
  }
  ~decoding() {
    // After a failure `infos` still holds the marker, which must not reach the free function.
    // After a count of zero it is null, which the function ignores.
    if (result == 1) ts_get_light_info_free(infos, count);
    g_clear_error(&error);
  }
  // A copy would free the same array and error a second time.
  decoding(const decoding&) = delete;
  decoding& operator=(const decoding&) = delete;

  // Nothing checks the index, so a test asserts the count before it calls this.
  const TarselLightInfo& at(int index) const { return infos[index]; }

  int result = -1;
  TarselLightInfo* infos = untouched_array;
  int count = untouched_count;
  GError* error = nullptr;
  std::vector<std::string> log;
};

// ASSERT_NE leaves only this helper, which spares the lines below a null pointer; the calling test
// goes on.
void expect_internal_error(const GError* error) {
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, TARSEL_ERROR);
  EXPECT_EQ(error->code, TARSEL_ERROR_INTERNAL);
  EXPECT_STREQ(error->message, "Unspecified internal error");
}

// The record of a group whose field was not found at all: both texts null, every number 0, and
// only the error flag and the message set.
void expect_untouched_record(const TarselLightInfo& info, const char* message) {
  EXPECT_EQ(info.light_id, nullptr);
  EXPECT_EQ(info.type, nullptr);
  EXPECT_EQ(info.enabled, 0);
  EXPECT_EQ(info.sync_day_night, 0);
  EXPECT_EQ(info.state, 0);
  EXPECT_EQ(info.automatic_intensity, 0);
  EXPECT_EQ(info.automatic_angle_of_illumination, 0);
  EXPECT_EQ(info.number_of_leds, 0);
  EXPECT_EQ(info.error, 1);
  EXPECT_STREQ(info.message, message);
}

// Expects the defaults of group_values: the identifier "3" comes back as "led3", and success shows
// as error 0 with an empty message rather than a null one.
void expect_example_group(const TarselLightInfo& info) {
  EXPECT_STREQ(info.light_id, "led3");
  EXPECT_STREQ(info.type, "abc");
  EXPECT_EQ(info.enabled, 1);
  EXPECT_EQ(info.sync_day_night, 0);
  EXPECT_EQ(info.state, 1);
  EXPECT_EQ(info.automatic_intensity, 1);
  EXPECT_EQ(info.automatic_angle_of_illumination, 0);
  EXPECT_EQ(info.number_of_leds, 8);
  EXPECT_EQ(info.error, 0);
  EXPECT_STREQ(info.message, "");
}

TEST(DecodeLightInventory, DecodesOneGroupIntoEveryMember) {
  // Written out by hand so that the helpers are checked against it too; a mistake in them would
  // otherwise go into every text. The group takes 9 bytes for TYP003abc and 7 for each of the
  // other seven fields, 58 in all. Its header L00058 adds 6 and LED0011 another 7, which makes 71.
  const std::string text =
      "LED0011L00058TYP003abcLID0013NRL0018EBL0011DNM0010STT0011AIN0011AIL0010";
  ASSERT_EQ(text.size(), 71u);
  ASSERT_EQ(text, inventory({group_text({})}));

  const decoding decoded{text};

  EXPECT_EQ(decoded.result, 1);
  EXPECT_EQ(decoded.error, nullptr);
  ASSERT_EQ(decoded.count, 1);
  ASSERT_NE(decoded.infos, nullptr);
  expect_example_group(decoded.at(0));
  EXPECT_TRUE(decoded.log.empty());
}

TEST(DecodeLightInventory, TakesFieldsInAnyOrderAndSkipsUnknownOnes) {
  // Every flag is the opposite of the default group's, so a value taken from the wrong group would
  // show.
  const std::string reversed =
      concat({field("AIL", "1"), field("XTR", "ignored"), field("AIN", "0"), field("STT", "0"),
              field("DNM", "1"), field("EBL", "0"), field("NRL", "4"), field("LID", "7"),
              field("TYP", "ir")});
  // L01 stands before L00 and the count behind both, so each has to be found by its tag. L02 lies
  // beyond the count of 2; its value is no valid group, and the empty log shows that it was not
  // decoded.
  const std::string text =
      concat({field("VER", "2"), field("L01", reversed), field("ZZZ", ""),
              field("L00", group_text({})), field("LED", "2"), field("L02", "never looked at")});

  const decoding decoded{text};

  EXPECT_EQ(decoded.result, 1);
  ASSERT_EQ(decoded.count, 2);
  expect_example_group(decoded.at(0));
  const TarselLightInfo& second = decoded.at(1);
  EXPECT_STREQ(second.light_id, "led7");
  EXPECT_STREQ(second.type, "ir");
  EXPECT_EQ(second.number_of_leds, 4);
  EXPECT_EQ(second.enabled, 0);
  EXPECT_EQ(second.sync_day_night, 1);
  EXPECT_EQ(second.state, 0);
  EXPECT_EQ(second.automatic_intensity, 0);
  EXPECT_EQ(second.automatic_angle_of_illumination, 1);
  EXPECT_EQ(second.error, 0);
  EXPECT_TRUE(decoded.log.empty());
}

TEST(DecodeLightInventory, CountOfZeroSucceedsWithoutArray) {
  // An empty value, one without digits, "0" and "-0" all read as zero. That is a success which
  // sets the array pointer to null, not a failure which leaves it alone.
  for (const char* text : {"LED000", "LED003abc", "LED0010", "LED002-0"}) {
    SCOPED_TRACE(text);
    const decoding decoded{text};
    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(decoded.count, 0);
    EXPECT_EQ(decoded.infos, nullptr);
    EXPECT_EQ(decoded.error, nullptr);
    EXPECT_TRUE(decoded.log.empty());
  }
}

TEST(DecodeLightInventory, CountOutsideOneToTenFailsAndKeepsTheCount) {
  struct row {
    const char* value;
    int count;
  };
  // The count is stored even though it is refused, while the array pointer keeps its marker.
  // Values beyond the range of int stop at its ends instead of wrapping: 99999999999 gives
  // INT_MAX, where its low 32 bits would give 1215752191.
  for (const row& r :
       {row{"-1", -1}, row{"11", 11}, row{"99999999999", INT_MAX}, row{"-99999999999", INT_MIN}}) {
    SCOPED_TRACE(r.value);
    const decoding decoded{concat({field("LED", r.value), field("L00", group_text({}))})};
    EXPECT_EQ(decoded.result, 0);
    expect_internal_error(decoded.error);
    EXPECT_EQ(decoded.count, r.count);
    EXPECT_EQ(decoded.infos, untouched_array);
    EXPECT_EQ(decoded.log, std::vector<std::string>{"Unexpected number of light groups (" +
                                                    std::to_string(r.count) + ")"});
  }
}

TEST(DecodeLightInventory, TenGroupsAreTheMost) {
  // Ten groups use the tags L00 to L09; a count of 11 is refused in the test above.
  const decoding decoded{inventory(std::vector<std::string>(10, group_text({})))};
  EXPECT_EQ(decoded.result, 1);
  ASSERT_EQ(decoded.count, 10);
  for (int i = 0; i < 10; ++i) expect_example_group(decoded.at(i));
}

TEST(DecodeLightInventory, MissingOrMalformedCountFails) {
  struct row {
    const char* name;
    std::string text;
    std::vector<std::string> log;
  };
  // A malformed field adds a line of its own before the general one. The length "+0a" does not say
  // where the next field starts, so the valid inventory behind it is not reached. LED0051
  // announces five bytes where one is left.
  const row rows[] = {
      {"no LED field", field("L00", group_text({})), {"Incomplete/invalid data received"}},
      {"empty text", "", {"Incomplete/invalid data received"}},
      {"bad length in front of LED",
       "XYZ+0aabc" + inventory({group_text({})}),
       {"Data length must be a numeric string (XYZ, +0a)", "Incomplete/invalid data received"}},
      {"LED runs past the end",
       "LED0051",
       {"Malformed TLV data length for tag LED", "Incomplete/invalid data received"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A caller may pass no error pointer; the result and the log lines must be the same.
    for (const bool want_error : {true, false}) {
      const decoding decoded{r.text, want_error};
      EXPECT_EQ(decoded.result, 0);
      if (want_error) expect_internal_error(decoded.error);
      // Unlike a count out of range, a count that could not be read leaves the caller's variable
      // as it was.
      EXPECT_EQ(decoded.count, untouched_count);
      EXPECT_EQ(decoded.infos, untouched_array);
      EXPECT_EQ(decoded.log, r.log);
    }
  }
}

TEST(DecodeLightInventory, MissingGroupIsMarkedAndTheOthersDecoded) {
  // L01 is left out. The call still succeeds without a GError and the failure stays in the record
  // of that group. L02 lands at index 2, its own number, and does not move up into the gap.
  const decoding decoded{
      concat({field("LED", "3"), field("L00", group_text({})), field("L02", group_text({}))})};

  EXPECT_EQ(decoded.result, 1);
  EXPECT_EQ(decoded.error, nullptr);
  ASSERT_EQ(decoded.count, 3);
  expect_example_group(decoded.at(0));
  expect_untouched_record(decoded.at(1), "Failed to get info on light group");
  expect_example_group(decoded.at(2));
  EXPECT_EQ(decoded.log, std::vector<std::string>{"Failed to get info on light group"});
}

TEST(DecodeLightInventory, GroupStopsAtItsFirstMissingField) {
  // Values behind the missing field are all non-zero, so that reading on
  // would show.
  const std::string without_enable =
      concat({field("TYP", "abc"), field("LID", "3"), field("NRL", "8"), field("DNM", "1"),
              field("STT", "1"), field("AIN", "1"), field("AIL", "1")});
  // TYP, LID and NRL are asked for before EBL, so their values stay in the failed record. The
  // second group shows that decoding goes on after it.
  const decoding decoded{inventory({without_enable, group_text({})})};

  EXPECT_EQ(decoded.result, 1);
  ASSERT_EQ(decoded.count, 2);
  const TarselLightInfo& failed = decoded.at(0);
  EXPECT_STREQ(failed.type, "abc");
  EXPECT_STREQ(failed.light_id, "led3");
  EXPECT_EQ(failed.number_of_leds, 8);
  EXPECT_EQ(failed.enabled, 0);
  EXPECT_EQ(failed.sync_day_night, 0);
  EXPECT_EQ(failed.state, 0);
  EXPECT_EQ(failed.automatic_intensity, 0);
  EXPECT_EQ(failed.automatic_angle_of_illumination, 0);
  EXPECT_EQ(failed.error, 1);
  EXPECT_STREQ(failed.message, "Failed to get enable state");
  expect_example_group(decoded.at(1));
  EXPECT_EQ(decoded.log, std::vector<std::string>{"Failed to get enable state"});
}

TEST(DecodeLightInventory, EachMissingFieldHasItsOwnMessage) {
  // Tags and messages are paired by index, in the order in which the decoder asks for the fields.
  // A new field needs an entry at the same place in both.
  const char* const tags[] = {"TYP", "LID", "NRL", "EBL", "DNM", "STT", "AIN", "AIL"};
  const char* const messages[] = {"Failed to get light type",
                                  "Failed to get light identifier",
                                  "Failed to get number of LEDs in group",
                                  "Failed to get enable state",
                                  "Failed to get sync day-night mode",
                                  "Failed to get light state",
                                  "Failed to get automatic intensity",
                                  "Failed to get automatic angle of illumination"};
  const std::string complete = group_text({});
  for (std::size_t i = 0; i < std::size(tags); ++i) {
    SCOPED_TRACE(tags[i]);
    // Renaming the tag keeps the group well-formed.
    std::string group = complete;
    // Turns TYP into _YP, for instance. The lengths stay right, so the decoder can step over the
    // renamed field. The default values hold no capital letters, so find() meets the tag itself.
    group[group.find(tags[i])] = '_';
    const decoding decoded{inventory({group})};
    ASSERT_EQ(decoded.count, 1);
    EXPECT_EQ(decoded.at(0).error, 1);
    EXPECT_STREQ(decoded.at(0).message, messages[i]);
    EXPECT_EQ(decoded.log, std::vector<std::string>{messages[i]});
  }
}

// Any tag without a branch here is read as AIL, so a row with a new tag needs a branch here and a
// line among the assignments in the test below.
int read_member(const TarselLightInfo& info, const char* tag) {
  const std::string_view which{tag};
  if (which == "NRL") return info.number_of_leds;
  if (which == "EBL") return info.enabled;
  if (which == "DNM") return info.sync_day_night;
  if (which == "STT") return info.state;
  if (which == "AIN") return info.automatic_intensity;
  return info.automatic_angle_of_illumination;
}

TEST(DecodeLightInventory, ConvertsNumbersAndFlagsTheWayStrtolReadsThem) {
  struct row {
    const char* tag;
    const char* value;
    int expected;
  };
  // Flags become 0 or 1 whatever the number: "7" gives 1. 4294967296 is 2 to the power of 32,
  // whose low 32 bits are all zero, so it gives 1 only if it is not narrowed before the
  // comparison. Numbers are decimal and end at the first other character: "010" is 10, not 8, and
  // "0x1f" is 0.
  const row rows[] = {
      {"EBL", "2", 1},
      {"EBL", "-1", 1},
      {"EBL", "0", 0},
      {"EBL", "", 0},
      {"EBL", "abc", 0},
      {"EBL", "4294967296", 1},
      {"DNM", "1", 1},
      {"STT", "7", 1},
      {"AIN", "-0", 0},
      {"AIL", " 1", 1},
      {"NRL", "12x", 12},
      {"NRL", "", 0},
      {"NRL", "abc", 0},
      {"NRL", "-5", -5},
      {"NRL", " +7", 7},
      {"NRL", "010", 10},
      {"NRL", "0x1f", 0},
      {"NRL", "999999999", 999999999},
      {"NRL", "1000000000", 1000000000},
      {"NRL", "0000000012", 12},
      {"NRL", "2147483647", INT_MAX},
      {"NRL", "99999999999", INT_MAX},
      {"NRL", "-99999999999", INT_MIN},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string{r.tag} + " \"" + r.value + "\"");
    group_values values;
    // The fields not under test hold 5, which reads as 1 in a flag and as 5 in the LED count. A
    // row that expects 0 or some other number therefore fails if a neighbour's value is taken.
    values.number_of_leds = values.enabled = values.sync_day_night = values.state =
        values.automatic_intensity = values.automatic_angle = "5";
    const std::string_view tag{r.tag};
    if (tag == "NRL") values.number_of_leds = r.value;
    if (tag == "EBL") values.enabled = r.value;
    if (tag == "DNM") values.sync_day_night = r.value;
    if (tag == "STT") values.state = r.value;
    if (tag == "AIN") values.automatic_intensity = r.value;
    if (tag == "AIL") values.automatic_angle = r.value;

    const decoding decoded{inventory({group_text(values)})};

    ASSERT_EQ(decoded.count, 1);
    EXPECT_EQ(decoded.at(0).error, 0);
    EXPECT_EQ(read_member(decoded.at(0), r.tag), r.expected);
  }
}

TEST(DecodeLightInventory, LightIdentifierIsLedInFrontOfTheValue) {
  struct row {
    const char* value;
    const char* light_id;
  };
  // The value is joined on as text and not read as a number, so "abc" and even an empty value make
  // an identifier without an error.
  for (const row& r :
       {row{"12", "led12"}, row{"", "led"}, row{"abc", "ledabc"}, row{"-1", "led-1"}}) {
    SCOPED_TRACE(r.value);
    group_values values;
    values.light_id = r.value;
    const decoding decoded{inventory({group_text(values)})};
    ASSERT_EQ(decoded.count, 1);
    EXPECT_EQ(decoded.at(0).error, 0);
    EXPECT_STREQ(decoded.at(0).light_id, r.light_id);
  }
}

TEST(DecodeLightInventory, LongFieldValuesAreCutTo63Characters) {
  group_values long_type;
  long_type.type = std::string(62, 't') + "Lxxxxxxx";  // 70 characters, L the last kept
  group_values long_id;
  // 64 characters, one too many. The limit applies to the value alone; "led" comes on top, so the
  // identifier has 66 characters.
  long_id.light_id = std::string(63, '9') + "x";
  const std::vector<std::string> groups = {group_text(long_type), group_text(long_id)};
  // A longer group would itself be cut, and the test would no longer show the limit of the fields
  // alone. The two groups have 125 and 121 bytes.
  for (const std::string& group : groups) ASSERT_LE(group.size(), 127u);

  const decoding decoded{inventory(groups)};

  ASSERT_EQ(decoded.count, 2);
  EXPECT_EQ(decoded.at(0).error, 0);
  EXPECT_EQ(std::string{decoded.at(0).type}, std::string(62, 't') + "L");
  EXPECT_EQ(decoded.at(1).error, 0);
  EXPECT_EQ(std::string{decoded.at(1).light_id}, "led" + std::string(63, '9'));
  EXPECT_TRUE(decoded.log.empty());
}

TEST(DecodeLightInventory, CutsOfUtf8TextsKeepWholeCharacters) {
  // Both texts have 64 bytes, so a cut at 63 would split the last character. The cut moves back to
  // its start: 62 bytes are 31 characters of two bytes, and 60 bytes are 15 characters of four.
  std::string accents;
  for (int i = 0; i < 32; ++i) accents += "\xc3\xa9";  // 64 bytes
  std::string bulbs;
  for (int i = 0; i < 16; ++i) bulbs += "\xf0\x9f\x92\xa1";  // 64 bytes
  group_values accented_type;
  accented_type.type = accents;
  group_values bulb_id;
  bulb_id.light_id = bulbs;

  const decoding decoded{inventory({group_text(accented_type), group_text(bulb_id)})};

  ASSERT_EQ(decoded.count, 2);
  EXPECT_EQ(std::string{decoded.at(0).type}, accents.substr(0, 62));
  EXPECT_EQ(std::string{decoded.at(1).light_id}, "led" + bulbs.substr(0, 60));
  EXPECT_TRUE(g_utf8_validate(decoded.at(0).type, -1, nullptr));
  EXPECT_TRUE(decoded.log.empty());
}

TEST(DecodeLightInventory, GroupTextIsCutTo127Characters) {
  group_values values;
  // Places the cut inside the last value. TYP takes 75 bytes and the six fields after it 42, so
  // AIL starts at byte 117 and its value at 123. Of the ten bytes it announces, only four are left
  // before 127, so the field counts as malformed, while those in front of it decode as usual.
  values.type = std::string(69, 't');
  values.automatic_angle = "1111111111";
  const std::string group = group_text(values);
  ASSERT_EQ(group.size(), 133u);

  const decoding decoded{inventory({group, group_text({})})};

  EXPECT_EQ(decoded.result, 1);
  ASSERT_EQ(decoded.count, 2);
  const TarselLightInfo& cut = decoded.at(0);
  EXPECT_EQ(std::string{cut.type}, std::string(63, 't'));
  EXPECT_STREQ(cut.light_id, "led3");
  EXPECT_EQ(cut.number_of_leds, 8);
  EXPECT_EQ(cut.enabled, 1);
  EXPECT_EQ(cut.sync_day_night, 0);
  EXPECT_EQ(cut.state, 1);
  EXPECT_EQ(cut.automatic_intensity, 1);
  EXPECT_EQ(cut.automatic_angle_of_illumination, 0);
  EXPECT_EQ(cut.error, 1);
  EXPECT_STREQ(cut.message, "Failed to get automatic angle of illumination");
  expect_example_group(decoded.at(1));
  EXPECT_EQ(decoded.log,
            (std::vector<std::string>{"Malformed TLV data length for tag AIL",
                                      "Failed to get automatic angle of illumination"}));
}

TEST(DecodeLightInventory, BadLengthBetweenGroupsFailsOnlyTheGroupsBehindIt) {
  const std::string group = group_text({});
  // The bad field stands between L00 and L01. LED and L00 are found before it, but no search can
  // get past it.
  const std::string text = concat({field("LED", "3"), field("L00", group), "XYZ+0a" + group,
                                   field("L01", group), field("L02", group)});

  const decoding decoded{text};

  EXPECT_EQ(decoded.result, 1);
  EXPECT_EQ(decoded.error, nullptr);
  ASSERT_EQ(decoded.count, 3);
  expect_example_group(decoded.at(0));
  expect_untouched_record(decoded.at(1), "Failed to get info on light group");
  expect_untouched_record(decoded.at(2), "Failed to get info on light group");
  const std::string numeric = "Data length must be a numeric string (XYZ, +0a)";
  const std::string failed = "Failed to get info on light group";
  // The searches for L01 and L02 each run into the bad field, so its line appears once for each of
  // them.
  EXPECT_EQ(decoded.log, (std::vector<std::string>{numeric, failed, numeric, failed}));
}

// Run under ASan or valgrind these show what is freed: every text made, none
// twice, and never the static messages.
TEST(LightInfoFree, NullArrayIsIgnored) {
  for (const int count : {0, 3, -1}) ts_get_light_info_free(nullptr, count);
}

TEST(LightInfoFree, CountBelowOneFreesTheBlockAlone) {
  for (const int count : {0, -1}) {
    // With a count below one the records are not looked at, so this text still belongs to the
    // test, which reads it after the call and frees it itself. Only the block is given away.
    char* kept = g_strdup("still mine");
    auto* infos = g_new0(TarselLightInfo, 1);
    infos[0].light_id = kept;
    infos[0].message = "static";
    ts_get_light_info_free(infos, count);
    EXPECT_STREQ(kept, "still mine");
    g_free(kept);
  }
}

TEST(LightInfoFree, FreesWhatFailedGroupsMade) {
  const std::string only_type = field("TYP", "abc");
  const std::string up_to_count =
      concat({field("TYP", "abc"), field("LID", "1"), field("NRL", "2")});
  // The four records cover the mixes of texts to free: L00 has both, the absent L01 neither, L02
  // only its type, and L03 both although it failed at the enable state.
  const decoding decoded{concat({field("LED", "4"), field("L00", group_text({})),
                                 field("L02", only_type), field("L03", up_to_count)})};
  ASSERT_EQ(decoded.count, 4);
  EXPECT_EQ(decoded.at(0).error, 0);
  expect_untouched_record(decoded.at(1), "Failed to get info on light group");
  EXPECT_STREQ(decoded.at(2).type, "abc");
  EXPECT_EQ(decoded.at(2).light_id, nullptr);
  EXPECT_STREQ(decoded.at(2).message, "Failed to get light identifier");
  EXPECT_STREQ(decoded.at(3).light_id, "led1");
  EXPECT_STREQ(decoded.at(3).message, "Failed to get enable state");
  // The destructor of `decoded` hands the array to ts_get_light_info_free.
}

}  // namespace
