// Input: an inventory text. What the decoder hands out is checked for the
// shape its callers rely on and then released.
#include "controller_client/inventory_decoder.hpp"

#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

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
  if (info.type) fuzz::require(std::strlen(info.type) <= 63, "type cut to 63");
  if (info.light_id) {
    fuzz::require(std::strncmp(info.light_id, "led", 3) == 0, "light_id starts with led");
    fuzz::require(std::strlen(info.light_id) <= 66, "light_id cut to 66");
  }
  if (info.error == 0) fuzz::require(info.type && info.light_id, "complete group has both texts");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_diagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  auto text = std::make_unique<char[]>(length + 1);
  std::memcpy(text.get(), data, length);
  text[length] = '\0';

  TarselLightInfo* infos = untouched;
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
  ts_get_light_info_free(infos, count);
  return 0;
}
