/*
 * Computes the samples of a single note as a square or sine wave, scaled to a fixed level and
 * faded at both ends.
 */
#include "core/platform/Tune.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace torvex {

std::vector<std::int16_t> SynthesizeTone(int frequency, int durationMs, int sampleRate, TToneShape shape) {
    if (durationMs <= 0 || sampleRate <= 0)
        return {};
    // Widened to 64 bits because 44100 * 60000 would overflow an int. The fraction is dropped: 109
    // ms at 44100 gives 4806 samples.
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(sampleRate) * durationMs / 1000);
    std::vector<std::int16_t> out(count, 0);
    // The silence keeps the requested length, so the timing of a sequence holds.
    if (frequency <= 0 || frequency * 2 > sampleRate)
        return out;
    const double peak = 32767.0 * ToneLevel;
    // 88 samples at 44100. The cap at half the note stops the two fades from overlapping in very
    // short ones.
    const std::size_t ramp = std::min<std::size_t>(count / 2, static_cast<std::size_t>(sampleRate / 500));  // 2 ms
    for (std::size_t i = 0; i < count; ++i) {
        // The phase from the sample index, not an accumulated step, so that long notes keep their pitch.
        const double cycles = static_cast<double>(i) * frequency / sampleRate;
        const double phase = cycles - std::floor(cycles);
        double v = shape == TToneShape::Square ? (phase < 0.5 ? 1.0 : -1.0)
                                               : std::sin(2 * std::numbers::pi * phase);
        if (ramp > 0) {
            // Distance to the nearer end, so the first and last samples are exactly zero when
            // there is a ramp.
            const std::size_t edge = std::min(i, count - 1 - i);
            if (edge < ramp)
                v *= static_cast<double>(edge) / ramp;
        }
        out[i] = static_cast<std::int16_t>(std::lround(v * peak));
    }
    return out;
}

}  // namespace torvex
