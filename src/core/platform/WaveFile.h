#pragma once

// Reading the user's wave files (RIFF/WAVE). The player reads one step at a
// time so that the output device can be asked about the format before the
// samples are read, and each step fails with its own text.
//
// The files are user-chosen: every chunk size is checked against what the
// file really holds before anything is read or allocated.

#include "core/platform/Errors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torvex {

class EWaveError : public ETorvexError {
public:
    using ETorvexError::ETorvexError;
};

// Format tags of the "fmt " chunk.
enum : std::uint16_t {
    wfPcm = 0x0001,
    wfIeeeFloat = 0x0003,
    wfExtensible = 0xFFFE,
};

struct TWaveFormat final {
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    // The sample encoding of an extensible format (wfPcm, wfIeeeFloat), 0 when unknown.
    std::uint16_t SubFormat = 0;
    // The chunk held the 16 bytes of a PCM format; a shorter one names no sample size.
    bool Complete = false;

    // wfPcm or wfIeeeFloat as the samples are really encoded, 0 for anything else.
    std::uint16_t SampleEncoding() const;
};

// Plain interleaved PCM (8-bit unsigned, 16/24/32-bit signed little-endian)
// or IEEE float (32/64-bit), 1 to 8 channels, 1 kHz to 384 kHz, with a block
// alignment that matches: what our output layer can hand to a device.
bool IsPlayableWaveFormat(const TWaveFormat& f);

class TWaveFile final {
public:
    // Failure: "Unable to open file \"<name>\"". Only regular files are read.
    explicit TWaveFile(const std::string& fileName);
    ~TWaveFile();
    TWaveFile(const TWaveFile&) = delete;
    TWaveFile& operator=(const TWaveFile&) = delete;

    // Finds the RIFF chunk of form "WAVE" and its "fmt " chunk and reads the
    // format. Failures: "<name> is not a valid wave file", "Error reading wave data".
    TWaveFormat ReadFormat();
    // Finds the "data" chunk and returns its size. Failures: "No data chunk",
    // "Chunk has no data". Needs ReadFormat first.
    std::uint32_t FindData();
    // Reads the whole data chunk. Failure: "Unable to read data chunk".
    std::vector<std::uint8_t> ReadData();

    const std::string& FileName() const { return Name; }

private:
    struct TChunk {
        std::uint64_t Start = 0;  // first byte after the chunk header
        std::uint32_t Size = 0;   // as declared
    };
    bool ReadAt(std::uint64_t pos, void* buf, std::size_t len) const;
    bool FindChunk(std::uint64_t from, std::uint64_t end, const char id[4], TChunk& out) const;

    std::string Name;
    int Fd = -1;
    std::uint64_t FileSize = 0;
    std::uint64_t RiffStart = 0, RiffEnd = 0;  // the WAVE form's chunks lie in [start, end)
    bool HaveRiff = false;
    TChunk Data;
    bool HaveData = false;
};

// Reads a whole wave file in the order above; for tools and tests.
struct TWaveData final {
    TWaveFormat Format;
    std::vector<std::uint8_t> Samples;
};
TWaveData ReadWaveFile(const std::string& fileName);

}  // namespace torvex
