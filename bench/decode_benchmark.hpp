// Decoding the inventory text alone, without the bus.
#pragma once

namespace tarsel::bench {

void register_decode_benchmark();

}  // namespace tarsel::bench
