#pragma once

// The alert tune and the tones it is made of, as PCM for an output device
// (there is no PC speaker to beep on).

#include <array>
#include <cstdint>
#include <vector>

namespace torvex {

struct TToneNote final {
    int Frequency;   // Hz
    int DurationMs;
    int PauseMs;     // silence after the note
};

// Three G4s, B4, D5 and a long G5.
inline constexpr std::array<TToneNote, 6> AlertTune{{
    {392, 109, 15},
    {392, 109, 15},
    {392, 109, 124},
    {494, 109, 15},
    {588, 109, 124},
    {784, 437, 0},
}};

enum class TToneShape { Square, Sine };

// The sample rate and level the tones are made with: 16-bit signed mono.
inline constexpr int ToneSampleRate = 44100;
inline constexpr double ToneLevel = 0.3;  // of full scale: loud enough, not harsh

// One note as 16-bit mono samples, durationMs long at sampleRate. The first
// and last few milliseconds ramp the level so the note starts and ends
// without a click. An empty vector for a non-positive duration or rate; a
// frequency of 0 or less, or above half the rate, gives silence.
std::vector<std::int16_t> SynthesizeTone(int frequency, int durationMs, int sampleRate = ToneSampleRate,
                                         TToneShape shape = TToneShape::Square);

}  // namespace torvex
