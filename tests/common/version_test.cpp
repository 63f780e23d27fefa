// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include <gtest/gtest.h>

#include "tarsel.h"

#include <fstream>
#include <regex>
#include <string>

namespace {

// The first match of `pattern`'s group in the file at `path`, or "".
std::string first_match_in(const char* path, const std::regex& pattern) {
  std::ifstream file{path};
  std::string line;
  std::smatch match;
  while (std::getline(file, line))
    if (std::regex_search(line, match, pattern)) return match[1];
  return "";
}

std::string dotted(int major, int minor, int micro) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

// Each is made from the project's version by another step of the build (the
// header and the pkg-config file by configure_file, the CMake package by
// write_basic_package_version_file, the functions by the library's own
// compile), and one left stale by a change to one step differs.
TEST(Version, HeaderLibraryPkgConfigAndCMakePackageOfOneBuildAgree) {
  const std::string header =
      dotted(TARSEL_MAJOR_VERSION, TARSEL_MINOR_VERSION, TARSEL_MICRO_VERSION);
  EXPECT_EQ(header, TARSEL_PROJECT_VERSION);
  EXPECT_EQ(
      dotted(tarsel_get_major_version(), tarsel_get_minor_version(), tarsel_get_micro_version()),
      header)
      << "the library's functions";
  EXPECT_EQ(first_match_in(TARSEL_PKG_CONFIG_FILE, std::regex{R"(^Version:\s*(\S+))"}), header)
      << TARSEL_PKG_CONFIG_FILE;
  EXPECT_EQ(first_match_in(TARSEL_CMAKE_VERSION_FILE,
                           std::regex{R"re(^set\(PACKAGE_VERSION "([^"]*)"\))re"}),
            header)
      << TARSEL_CMAKE_VERSION_FILE;
}

TEST(Version, CheckAcceptsThisVersionAndOlderOnes) {
  constexpr int major = TARSEL_MAJOR_VERSION;
  constexpr int minor = TARSEL_MINOR_VERSION;
  constexpr int micro = TARSEL_MICRO_VERSION;
  // The rows are built from the current version and stay right after a release. For 1.2.3 they
  // refuse 1.2.4, 1.3.0 and 2.0.0, and accept 0.3.99 and 1.1.4, because a lower major or minor
  // settles the result whatever follows it.
  const struct {
    int major, minor, micro;
    bool met;
  } cases[] = {
      {major, minor, micro, true},
      {major, minor, micro + 1, false},
      {major, minor + 1, 0, false},
      {major + 1, 0, 0, false},
      {major - 1, minor + 1, 99, true},
      {major, minor - 1, micro + 1, true},
      {0, 0, 0, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::to_string(each.major) + "." + std::to_string(each.minor) + "." +
                 std::to_string(each.micro));
    EXPECT_EQ(TARSEL_CHECK_VERSION(each.major, each.minor, each.micro), each.met);
  }
  // Also proves that the macro works in a constant expression; a project version below 1.1.0 would
  // not compile.
  static_assert(TARSEL_CHECK_VERSION(1, 1, 0), "the version that added the check");
}

}  // namespace
