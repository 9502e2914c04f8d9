// The sound of the PC speaker's bell as audio samples: a square wave, what the speaker made.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

constexpr int kBellFrequencyHz = 800;
constexpr int kBellDurationMs = 120;

// `duration_ms` of a square wave of `frequency_hz`, signed 16-bit mono at `sample_rate_hz`,
// swinging between +amplitude and -amplitude and starting high.
std::vector<int16_t> SquareTone(int sample_rate_hz, int frequency_hz, int duration_ms,
                                int16_t amplitude);

}  // namespace platform
