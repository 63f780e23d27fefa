#include "call_modes.hpp"

#include "baselines.hpp"
#include "handles.hpp"
#include "tarsel.h"

#include <cstdio>

namespace tarsel::bench {
namespace {

bool call_once(call_kind kind, GError** error) {
  int intensity = 0;
  switch (kind) {
    case call_kind::library:
      return ts_get_intensity("led0", &intensity, error) != 0;
    case call_kind::baseline_plain:
      return plain_get_intensity(&intensity, error);
    case call_kind::baseline_context:
      return plain_get_intensity_in_private_context(&intensity, error);
  }
  return false;
}

bool call_repeatedly(call_kind kind, long count) {
  for (long i = 0; i < count; ++i) {
    GError* error = nullptr;
    if (!call_once(kind, &error)) {
      error_ptr owned{error};
      std::fprintf(stderr, "call %ld failed: %s\n", i, owned ? owned->message : "no reason");
      return false;
    }
  }
  return true;
}

}  // namespace

int run_calls(call_kind kind, long count, long warmup, bool hold) {
  connection_ptr held = hold ? hold_system_bus() : nullptr;
  return call_repeatedly(kind, warmup) && call_repeatedly(kind, count) ? 0 : 1;
}

}  // namespace tarsel::bench
