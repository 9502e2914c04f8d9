#include "platform/sdl/bell_tone.h"

#include <cstddef>

namespace platform {

std::vector<int16_t> SquareTone(int sample_rate_hz, int frequency_hz, int duration_ms,
                                int16_t amplitude) {
  if (sample_rate_hz <= 0 || frequency_hz <= 0 || duration_ms <= 0) return {};
  const int64_t count = int64_t{sample_rate_hz} * duration_ms / 1000;
  std::vector<int16_t> samples(static_cast<std::size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    // Which half of its period sample i falls in, in whole numbers so no drift builds up.
    const bool high = (i * frequency_hz * 2 / sample_rate_hz) % 2 == 0;
    samples[static_cast<std::size_t>(i)] = high ? amplitude : static_cast<int16_t>(-amplitude);
  }
  return samples;
}

}  // namespace platform
