// Owning handles for what the library hands out: each releases its resource
// exactly once, the way the library says it must be released.
#pragma once

#include <tarsel.h>

#include <memory>

namespace tarselctl {

template <typename T, void (*Release)(T*)>
struct deleter {
  void operator()(T* resource) const noexcept { Release(resource); }
};

inline void free_text(char* text) {
  g_free(text);
}
inline void free_ints(int* values) {
  g_free(values);
}
inline void free_range_list(GList* list) {
  g_list_free_full(list, ts_free_range_list_elem);
}

using error_ptr = std::unique_ptr<GError, deleter<GError, g_error_free>>;
using text_ptr = std::unique_ptr<char, deleter<char, free_text>>;
using int_array_ptr = std::unique_ptr<int[], deleter<int, free_ints>>;
using range_list_ptr = std::unique_ptr<GList, deleter<GList, free_range_list>>;

// The inventory is released together with its record count.
struct light_info_deleter {
  int count = 0;
  void operator()(TarselLightInfo* infos) const noexcept { ts_get_light_info_free(infos, count); }
};
using light_info_ptr = std::unique_ptr<TarselLightInfo[], light_info_deleter>;

}  // namespace tarselctl
