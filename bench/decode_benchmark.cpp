// Decoding the inventory text alone, without the bus.
#include <benchmark/benchmark.h>

namespace tarsel::bench {

// Registered once the decoder is reachable.
void register_decode_benchmark() {}

}  // namespace tarsel::bench
