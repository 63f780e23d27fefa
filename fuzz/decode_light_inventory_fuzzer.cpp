// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// Input: an inventory text. What the decoder hands out is checked for the
// shape its callers rely on, its numbers against strtol's reading of the
// same fields and its types against the UTF-8 of theirs, and then released.
#include "controller_client/inventory_decoder.hpp"
#include "controller_client/tlv.hpp"

#include "fuzz_support.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A non-null, suitably aligned marker that is compared but not dereferenced, so the failure check
// can tell an output left alone from one set to null.
TarselLightInfo* const untouched = reinterpret_cast<TarselLightInfo*>(alignof(TarselLightInfo));

bool is_flag(int value) {
  return value == 0 || value == 1;
}

void check_record(const TarselLightInfo& info) {
  fuzz::require(info.message != nullptr, "message set");
  fuzz::require(is_flag(info.error), "error is a flag");
  fuzz::require((info.error == 0) == (info.message[0] == '\0'), "message empty exactly on success");
  fuzz::require(is_flag(info.enabled) && is_flag(info.sync_day_night) && is_flag(info.state) &&
                    is_flag(info.automatic_intensity) &&
                    is_flag(info.automatic_angle_of_illumination),
                "flags are 0 or 1");
  // A failed group may lack either text, so each is checked only when present.
  if (info.type) fuzz::require(std::strlen(info.type) <= 63, "type cut to 63");
  if (info.light_id) {
    fuzz::require(std::strncmp(info.light_id, "led", 3) == 0, "light_id starts with led");
    fuzz::require(std::strlen(info.light_id) <= 66, "light_id cut to 66");
  }
  // check_against_fields() relies on this: it passes the type of a record without error straight
  // to g_utf8_validate().
  if (info.error == 0) fuzz::require(info.type && info.light_id, "complete group has both texts");
}

long strtol_reading(const std::string& value) {
  // Clamping gives one result whatever the width of long: "99999999999" becomes 2147483647. Text
  // without leading digits reads as 0.
  return std::clamp<long>(std::strtol(value.c_str(), nullptr, 10), INT_MIN, INT_MAX);
}

// The value of `tag` on one level of `text`, read into a buffer of `size`
// bytes as the decoder reads it.
std::string field(const std::string& text, const char* tag, int size) {
  // The buffer starts zeroed and the lookup's result is ignored, so a missing field comes back as
  // "", which strtol_reading() turns into 0.
  std::vector<char> buffer(static_cast<std::size_t>(size));
  tarsel::internal::tlv_get_value(text.c_str(), tag, buffer.data(), size);
  return buffer.data();
}

void check_against_fields(const char* text, const TarselLightInfo* infos, int count) {
  fuzz::require(count == strtol_reading(field(text, "LED", 128)), "count is strtol's reading");
  for (int i = 0; i < count; ++i) {
    // A failed group may hold only the members filled before the failing step, so its numbers
    // prove nothing.
    if (infos[i].error != 0) continue;
    char group_tag[8];
    // Two digits with a leading zero: index 0 gives "L00" and 9 gives "L09".
    std::snprintf(group_tag, sizeof group_tag, "L%2.2i", i);
    const std::string group = field(text, group_tag, 128);
    fuzz::require(infos[i].number_of_leds == strtol_reading(field(group, "NRL", 64)),
                  "number of LEDs is strtol's reading");
    // The group has at most 127 bytes, so 1000 holds its type uncut. If that whole type is valid
    // UTF-8, the record's shorter copy must be too: 62 ASCII bytes plus a two-byte character has
    // to be cut to 62, not 63. Invalid input carries no such demand.
    const std::string type = field(group, "TYP", 1000);
    if (g_utf8_validate(type.data(), static_cast<gssize>(type.size()), nullptr))
      fuzz::require(g_utf8_validate(infos[i].type, -1, nullptr), "a UTF-8 type is cut to UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_diagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  // The heap block is exactly the input plus its terminator, so AddressSanitizer notices a read
  // past the end. A NUL inside the input simply ends the text early.
  auto text = std::make_unique<char[]>(length + 1);
  std::memcpy(text.get(), data, length);
  text[length] = '\0';

  TarselLightInfo* infos = untouched;
  // -1 lies outside the accepted 0 to 10, so a success that never stores the count is caught.
  int count = -1;
  GError* error = nullptr;
  const int result = tarsel::internal::decode_light_inventory(text.get(), &infos, &count, &error);

  if (result == 0) {
    fuzz::require(error != nullptr && error->code == TARSEL_ERROR_INTERNAL,
                  "failure sets error 10");
    fuzz::require(infos == untouched || infos == nullptr, "array not handed out on failure");
    g_error_free(error);
    return 0;
  }
  fuzz::require(result == 1 && error == nullptr, "success sets no error");
  fuzz::require(count >= 0 && count <= 10, "count 0 to 10");
  fuzz::require((count == 0) == (infos == nullptr), "array exactly when groups exist");
  for (int i = 0; i < count; ++i) check_record(infos[i]);
  // Runs after the checks above because it indexes by count and needs the type to be non-null.
  check_against_fields(text.get(), infos, count);
  ts_get_light_info_free(infos, count);
  return 0;
}
