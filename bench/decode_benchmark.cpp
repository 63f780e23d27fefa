// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The decoder the library runs on GetAllLED's reply, reached through the
// static internal library.
#include "decode_benchmark.hpp"

#include "common/glib_handles.hpp"
#include "controller_client/inventory_decoder.hpp"
#include "inventory_text.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace tarsel::bench {
namespace {

// Every group of the text must come out whole, or the figure would be that
// of a shorter path.
bool decodes_completely(const std::string& text) {
  TarselLightInfo* infos = nullptr;
  int count = 0;
  GError* error = nullptr;
  const bool decoded = internal::decode_light_inventory(text.c_str(), &infos, &count, &error) != 0;
  internal::error_ptr owned{error};
  bool complete = decoded && count == internal::max_light_groups;
  for (int i = 0; complete && i < count; ++i) complete = infos[i].error == 0;
  if (decoded) ts_get_light_info_free(infos, count);
  return complete;
}

// Includes releasing the records, which every caller of the library does.
void decode_ten_groups(benchmark::State& state) {
  const std::string text = ten_group_inventory();
  if (!decodes_completely(text)) {
    state.SkipWithError("the ten-group text does not decode completely");
    return;
  }
  for (auto _ : state) {
    TarselLightInfo* infos = nullptr;
    int count = 0;
    internal::decode_light_inventory(text.c_str(), &infos, &count, nullptr);
    benchmark::DoNotOptimize(infos);
    ts_get_light_info_free(infos, count);
  }
}

}  // namespace

void register_decode_benchmark() {
  benchmark::RegisterBenchmark("decode/ten_groups", decode_ten_groups)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace tarsel::bench
