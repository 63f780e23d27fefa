// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "device.hpp"
#include "handles.hpp"
#include "inventory.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <string_view>

namespace tarsel::sim {
namespace {

using namespace std::string_view_literals;

// The lights stand in the text as 7, then 2, while the checks below expect 2 first: the parser
// orders lights by number, not by place in the file. The four device flags are all false here
// because a file without them gives true, so a key that was read but dropped would show. The first
// key has blanks around its equals sign and the others have none; both forms must parse.
TEST(DeviceFile, ReadsEveryKey) {
  const auto parsed = parse_device_text(R"(# Two lights, out of order
[device]
ir-cut-filter = false
day=false
card-fitted=false
power-sufficient=false

[light 7]
type=white
leds=3
intensity-range=5;50

[light 2]
type=IR 850nm
leds=12
intensity-range=-10;10
angle-range=20;90
)",
                                        "good.ini");
  // Fatal on purpose: the next line dereferences the optional, and the streamed error tells which
  // line of the text was refused.
  ASSERT_TRUE(parsed.device) << parsed.error;
  const device_spec& device = *parsed.device;
  EXPECT_FALSE(device.ir_cut_filter);
  EXPECT_FALSE(device.day);
  EXPECT_FALSE(device.card_fitted);
  EXPECT_FALSE(device.power_sufficient);
  // Checked before lights[0] and lights[1] are indexed below.
  ASSERT_EQ(device.lights.size(), 2u);

  const light_spec& ir = device.lights[0];
  EXPECT_EQ(ir.number, 2);
  EXPECT_EQ(ir.type, "IR 850nm");
  EXPECT_EQ(ir.leds, 12);
  EXPECT_EQ(ir.intensity.lower, -10);
  EXPECT_EQ(ir.intensity.upper, 10);
  ASSERT_TRUE(ir.angle);
  EXPECT_EQ(ir.angle->lower, 20);
  EXPECT_EQ(ir.angle->upper, 90);

  const light_spec& white = device.lights[1];
  EXPECT_EQ(white.number, 7);
  EXPECT_EQ(white.leds, 3);
  // The [light 7] group has no angle-range key. That is no error: the optional stays empty, which
  // marks a light without a range of angles.
  EXPECT_FALSE(white.angle);
}

// The counterpart of ReadsEveryKey: with no [device] group at all, each of the four flags must
// come out true.
TEST(DeviceFile, DeviceGroupIsOptionalAndDefaultsToAWorkingDevice) {
  const auto parsed = parse_device_text("[light 0]\ntype=IR\nleds=1\nintensity-range=0;1\n", "x");
  ASSERT_TRUE(parsed.device) << parsed.error;
  EXPECT_TRUE(parsed.device->ir_cut_filter);
  EXPECT_TRUE(parsed.device->day);
  EXPECT_TRUE(parsed.device->card_fitted);
  EXPECT_TRUE(parsed.device->power_sufficient);
}

// Blanks around a number are no part of it; anything else beside it is.
TEST(DeviceFile, NumbersMayHaveBlanksAround) {
  // A blank follows the 3, and blanks stand on both sides of each bound, next to the semicolon
  // too. Blanks inside a value are another matter: the table below has "4 8" and "0 5" refused as
  // no number.
  const auto parsed =
      parse_device_text("[light 0]\ntype=IR\nleds=3 \nintensity-range= 5 ; 50 \n", "x");
  ASSERT_TRUE(parsed.device) << parsed.error;
  EXPECT_EQ(parsed.device->lights[0].leds, 3);
  EXPECT_EQ(parsed.device->lights[0].intensity.lower, 5);
  EXPECT_EQ(parsed.device->lights[0].intensity.upper, 50);
}

// One row of the refusal table. The text is a string_view so that the rows with a NUL byte,
// written with the sv suffix, keep what follows it; a plain C string would end there and the
// parser would never see the byte.
struct bad_file {
  // Also becomes the name of the test case, so it must be unique among the rows even after its
  // punctuation is replaced.
  const char* what;
  std::string_view text;
  const char* message;  // expected within the error
};

// Each refusal names the file, the line and, where there is one, the group.
const bad_file bad_files[] = {
    {"unknown key", "[light 0]\ntype=IR\nleds=1\nintensity-range=0;1\ncolour=red\n",
     "bad.ini:5: [light 0] unknown key \"colour\""},
    {"unknown device key", "[device]\nnight=true\n", "bad.ini:2: [device] unknown key \"night\""},
    {"group without a number", "[device]\nday=true\n[light]\ntype=IR\n",
     "bad.ini:3: [light] no light number"},
    {"number that is not one", "[light x]\ntype=IR\n", "bad.ini:1: [light x] no light number"},
    {"number with a leading zero", "[light 07]\ntype=IR\n",
     "bad.ini:1: [light 07] no light number"},
    {"negative number", "[light -1]\ntype=IR\n", "bad.ini:1: [light -1] no light number"},
    {"lower above upper", "[light 0]\ntype=IR\nleds=1\nintensity-range=80;10\n",
     "bad.ini:4: [light 0] intensity-range: lower bound 80 above upper bound 10"},
    {"angle lower above upper",
     "[light 0]\ntype=IR\nleds=1\nintensity-range=0;1\nangle-range=60;10\n",
     "bad.ini:5: [light 0] angle-range: lower bound 60 above upper bound 10"},
    {"range of three numbers", "[light 0]\ntype=IR\nleds=1\nintensity-range=0;1;2\n",
     "bad.ini:4: [light 0] intensity-range: want two numbers"},
    {"range that is no number", "[light 0]\ntype=IR\nleds=1\nintensity-range=low;high\n",
     "bad.ini:4: [light 0] intensity-range:"},
    {"count with a second number", "[light 0]\ntype=IR\nleds=4 8\nintensity-range=0;1\n",
     "bad.ini:3: [light 0] leds: \"4 8\" is not a number"},
    {"count with a unit", "[light 0]\ntype=IR\nleds=4 LEDs\nintensity-range=0;1\n",
     "bad.ini:3: [light 0] leds: \"4 LEDs\" is not a number"},
    {"count beyond any integer", "[light 0]\ntype=IR\nleds=99999999999\nintensity-range=0;1\n",
     "bad.ini:3: [light 0] leds: \"99999999999\" is out of range"},
    {"bound with a second number", "[light 0]\ntype=IR\nleds=1\nintensity-range=0 5;100\n",
     "bad.ini:4: [light 0] intensity-range: \"0 5\" is not a number"},
    {"angle bound with a unit",
     "[light 0]\ntype=IR\nleds=1\nintensity-range=0;1\nangle-range=10;60 deg\n",
     "bad.ini:5: [light 0] angle-range: \"60 deg\" is not a number"},
    {"missing type", "[light 0]\nleds=1\nintensity-range=0;1\n",
     "bad.ini:1: [light 0] missing key \"type\""},
    {"empty type", "[light 0]\ntype=\nleds=1\nintensity-range=0;1\n",
     "bad.ini:2: [light 0] type: must not be empty"},
    {"no LEDs", "[light 0]\ntype=IR\nleds=0\nintensity-range=0;1\n",
     "bad.ini:3: [light 0] leds: want 1 to 256"},
    {"bad flag", "[device]\n\nday=maybe\n", "bad.ini:3: [device] day:"},
    {"unknown group", "[lights 0]\ntype=IR\n", "bad.ini:1: [lights 0] unknown group"},
    {"group given twice", "[device]\nday=true\n[device]\nday=false\n",
     "bad.ini:3: group [device] given twice (first on line 1)"},
    {"key given twice", "[device]\nday=true\nday=false\n",
     "bad.ini:3: [device] key \"day\" given twice (first on line 2)"},
    {"key before any group", "day=true\n", "bad.ini:1: key before the first group"},
    {"line of no kind", "[device]\nday\n", "bad.ini:2: neither a group, a key nor a comment"},
    {"NUL byte in a value", "[light 0]\ntype=IR\0junk\nleds=1\nintensity-range=0;1\n"sv,
     "bad.ini:2: NUL byte in the line"},
    {"NUL byte in a comment", "[device]\n# \0\n"sv, "bad.ini:2: NUL byte in the line"},
};

// Carries no state; it only sets bad_file as the parameter type, so that each row runs and fails
// as a test of its own.
class DeviceFileRefusal : public ::testing::TestWithParam<bad_file> {};

// The file name given here is the one the expected messages begin with. The message is searched
// for as a substring, so a row may stop early, as "intensity-range:" does, and leave the rest of
// the wording open.
TEST_P(DeviceFileRefusal, NamesTheLineAndGivesNoDevice) {
  const auto parsed = parse_device_text(GetParam().text, "bad.ini");
  EXPECT_FALSE(parsed.device);
  EXPECT_NE(parsed.error.find(GetParam().message), std::string::npos)
      << "error was: " << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceFileRefusal, ::testing::ValuesIn(bad_files),
                         [](const auto& param_info) {
                           std::string name = param_info.param.what;
                           // GoogleTest takes only letters, digits and underscores in a parameter
                           // name: "count with a unit" becomes "count_with_a_unit". The cast
                           // matters because isalnum is undefined for a negative char.
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

std::string lights_file(int count) {
  std::string text;
  for (int number = 0; number < count; ++number) {
    text += "[light " + std::to_string(number) + "]\ntype=IR\nleds=1\nintensity-range=0;1\n";
  }
  return text;
}

TEST(DeviceFile, TakesTenLightsAndRefusesTheEleventh) {
  EXPECT_TRUE(parse_device_text(lights_file(10), "ten.ini").device);
  const auto parsed = parse_device_text(lights_file(11), "eleven.ini");
  EXPECT_FALSE(parsed.device);
  EXPECT_NE(parsed.error.find("eleven.ini:41: [light 10] more than 10 lights"), std::string::npos)
      << parsed.error;
}

std::string light_with_type(std::size_t type_length, int number, int leds) {
  return "[light " + std::to_string(number) + "]\ntype=" + std::string(type_length, 't') +
         "\nleds=" + std::to_string(leds) + "\nintensity-range=0;1\n";
}

// The longest type the parser lets through must still give a group text the
// library reads whole; one byte more is refused.
TEST(DeviceFile, TypeLengthStopsWhereTheGroupTextWouldNotFit) {
  // The light's number and LED count take room in the group text too. The rows pair one digit each
  // with six and three digits, 256 being the highest count the parser takes, so the room left for
  // the type differs between them.
  struct row {
    int number;
    int leds;
  };
  for (const row light : {row{0, 1}, row{123456, 256}}) {
    std::size_t longest = 0;
    // Finds the parser's limit by trying each length instead of repeating its arithmetic here. The
    // longest accepted length is kept.
    for (std::size_t length = 1; length <= 80; ++length) {
      if (parse_device_text(light_with_type(length, light.number, light.leds), "t").device) {
        longest = length;
      }
    }
    // Zero would mean that no length was accepted, and the checks below would then compare nothing
    // of use.
    ASSERT_GT(longest, 0u);
    EXPECT_LE(longest, max_field_value);
    group_fields group;
    group.type = std::string(longest, 't');
    group.number = light.number;
    group.leds = light.leds;
    EXPECT_LE(group_text(group).size(), max_group_text);
    // One byte more must break at least one of the two limits. Without this check, a parser that
    // refused types too early would still pass.
    group.type += 't';
    EXPECT_TRUE(group.type.size() > max_field_value || group_text(group).size() > max_group_text);

    const auto refused =
        parse_device_text(light_with_type(longest + 1, light.number, light.leds), "t.ini");
    EXPECT_NE(refused.error.find("t.ini:2:"), std::string::npos) << refused.error;
  }
}

// The example in the README is the built-in device, written out.
TEST(DeviceFile, ExampleFileIsTheBuiltInDevice) {
  const auto parsed = load_device_file(TARSEL_SIM_EXAMPLE_DEVICE);
  ASSERT_TRUE(parsed.device) << parsed.error;
  const device_spec built_in = default_device();
  // The loop indexes both lists by the same position, so the sizes must match first; the order of
  // the lights in the two devices is compared along with them.
  ASSERT_EQ(parsed.device->lights.size(), built_in.lights.size());
  for (std::size_t index = 0; index < built_in.lights.size(); ++index) {
    const light_spec& read = parsed.device->lights[index];
    const light_spec& expected = built_in.lights[index];
    EXPECT_EQ(read.number, expected.number);
    EXPECT_EQ(read.type, expected.type);
    EXPECT_EQ(read.leds, expected.leds);
    EXPECT_EQ(read.intensity.lower, expected.intensity.lower);
    EXPECT_EQ(read.intensity.upper, expected.intensity.upper);
    // The branch below looks at read.angle alone and then dereferences both, so the two must first
    // agree on whether there is a range.
    ASSERT_EQ(read.angle.has_value(), expected.angle.has_value());
    if (read.angle) {
      EXPECT_EQ(read.angle->lower, expected.angle->lower);
      EXPECT_EQ(read.angle->upper, expected.angle->upper);
    }
  }
}

// The error must carry the path, so that the user can tell which file was meant.
TEST(DeviceFile, MissingFileIsRefused) {
  const auto parsed = load_device_file("/nonexistent/device.ini");
  EXPECT_FALSE(parsed.device);
  EXPECT_NE(parsed.error.find("/nonexistent/device.ini"), std::string::npos) << parsed.error;
}

// Only a regular file of bounded size is read: /dev/zero would be read
// without end, a FIFO would block before anything starts.
TEST(DeviceFile, OnlySmallRegularFilesAreRead) {
  const text_ptr folder{g_dir_make_tmp("tarsel-sim-test-XXXXXX", nullptr)};
  ASSERT_TRUE(folder);
  const std::string fifo = std::string{folder.get()} + "/fifo";
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang the
  // test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = "[light 0]\ntype=IR\nleds=1\nintensity-range=0;1\n";
  // Empty lines are valid in a device file, so they fill it up to exactly the limit: the device
  // takes 45 bytes, which leaves 65491 newlines of the 65536 named in the message below. One more
  // newline makes the file that must be refused, so the limit itself is still allowed.
  const std::string padding(max_device_file_size - device.size(), '\n');
  const std::string largest = std::string{folder.get()} + "/largest.ini";
  // A length of -1 makes GLib measure the text up to its terminating NUL; the text holds no other.
  ASSERT_TRUE(g_file_set_contents(largest.c_str(), (padding + device).c_str(), -1, nullptr));
  const std::string larger = std::string{folder.get()} + "/larger.ini";
  ASSERT_TRUE(g_file_set_contents(larger.c_str(), ("\n" + padding + device).c_str(), -1, nullptr));

  struct row {
    std::string path;
    const char* error;  // nullptr: read
  };
  const row cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {folder.get(), "not a regular file"},
      {larger, "larger than 65536 bytes"},
      {largest, nullptr},
  };
  for (const row& c : cases) {
    const auto parsed = load_device_file(c.path);
    if (c.error == nullptr) {
      EXPECT_TRUE(parsed.device) << parsed.error;
      continue;
    }
    EXPECT_FALSE(parsed.device) << c.path;
    // Searching backwards from position 0 can match only at the start, so the error must begin
    // with the path and the reason.
    EXPECT_EQ(parsed.error.rfind(c.path + ": " + c.error, 0), 0u) << parsed.error;
  }
  // The files go first, since a folder can be removed only when it is empty.
  for (const std::string& path : {fifo, largest, larger}) g_remove(path.c_str());
  g_rmdir(folder.get());
}

}  // namespace
}  // namespace tarsel::sim
