#include "bus_test_support.hpp"
#include "harness/log_capture.hpp"

#include <string>
#include <vector>

namespace tarsel::test {
namespace {

constexpr const char* one_group =
    "LED0011L00058TYP003abcLID0013NRL0018EBL0011DNM0010STT0011AIN0011AIL0010";

class light_inventory : public controller_test {
 protected:
  void answer(reply response) { controller.on(root_path, common, "GetAllLED", response); }

  TarselLightInfo* const no_array = reinterpret_cast<TarselLightInfo*>(&error);
  TarselLightInfo* infos = no_array;
  int count = untouched;
};

TEST_F(light_inventory, FetchesTheTextInOneCallAndDecodesIt) {
  answer(reply_value(g_variant_new("(s)", one_group)));
  log_capture log;
  ASSERT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  ASSERT_EQ(count, 1);
  const TarselLightInfo& group = infos[0];
  EXPECT_STREQ(group.light_id, "led3");
  EXPECT_STREQ(group.type, "abc");
  EXPECT_EQ(group.enabled, 1);
  EXPECT_EQ(group.sync_day_night, 0);
  EXPECT_EQ(group.state, 1);
  EXPECT_EQ(group.automatic_intensity, 1);
  EXPECT_EQ(group.automatic_angle_of_illumination, 0);
  EXPECT_EQ(group.number_of_leds, 8);
  EXPECT_EQ(group.error, 0);
  EXPECT_STREQ(group.message, "");
  ts_get_light_info_free(infos, count);
  EXPECT_TRUE(log.lines().empty());
  expect_one_call(root_path, common, "GetAllLED", "()");
}

TEST_F(light_inventory, FetchFailuresAreLoggedAndLeaveBothOutputsAlone) {
  const struct {
    const char* name;
    reply response;
    int code;
  } cases[] = {
      {"no card", reply_corvane_error(6), TARSEL_ERROR_NO_CARD},
      {"bus error", reply_dbus_error("org.freedesktop.DBus.Error.Failed", "x"),
       TARSEL_ERROR_INTERNAL},
      {"empty reply", reply_empty(), TARSEL_ERROR_INTERNAL},
      {"not a string", reply_value(g_variant_new("(i)", 1)), TARSEL_ERROR_INTERNAL},
  };
  for (const auto& [name, response, code] : cases) {
    SCOPED_TRACE(name);
    answer(response);
    log_capture log;
    EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 0);
    expect_tarsel_error(error, code);
    EXPECT_EQ(infos, no_array);
    EXPECT_EQ(count, untouched);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              std::string{"Failed to get LED info ("} + tarsel_get_error_message(code) + ")");
    EXPECT_EQ(ts_get_light_info(&infos, &count, nullptr), 0);
  }
}

TEST_F(light_inventory, MissingOutputsSendAndLogNothing) {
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
TEST_F(light_inventory, ObjectPathAndSignatureRepliesAreDecodedAsText) {
  answer(reply_value(g_variant_new("(o)", "/ab000LED0010")));
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(infos, nullptr);

  answer(reply_value(g_variant_new("(g)", "ai")));
  log_capture log;
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Incomplete/invalid data received"});
}

TEST_F(light_inventory, UndecodableTextIsAnInternalError) {
  answer(reply_value(g_variant_new("(s)", "LED0012")));
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 1);
  EXPECT_EQ(count, 2);
  ts_get_light_info_free(infos, count);
  infos = no_array;
  count = untouched;
  answer(reply_value(g_variant_new("(s)", "XYZ0x1LED0011")));
  EXPECT_EQ(ts_get_light_info(&infos, &count, &error), 0);
  expect_tarsel_error(error, TARSEL_ERROR_INTERNAL);
  EXPECT_EQ(infos, no_array);
  EXPECT_EQ(count, untouched);
}

}  // namespace
}  // namespace tarsel::test
