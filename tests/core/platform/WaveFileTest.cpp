// Wave files are whatever the user picked: crafted bytes for each way a file
// can be broken, and the tones the alert tune is made of.
#include "core/platform/Tune.h"
#include "core/platform/WaveFile.h"

#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace torvex;

namespace {

using TBytes = std::string;

// Puts the low byte first by shifting, whatever the byte order of the host: 0x0102 becomes 02 01.
TBytes U16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
TBytes U32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
// The size field holds the body length without the pad byte: "abc" gives size 3, then three bytes
// and a zero. Passing false for pad leaves an odd chunk as it is, for a file that ends right after
// it.
TBytes Chunk(const char* id, const TBytes& body, bool pad = true) {
    TBytes c = TBytes(id, 4) + U32(static_cast<std::uint32_t>(body.size())) + body;
    if (pad && body.size() % 2)
        c += '\0';
    return c;
}
// A chunk header with a size that the body does not match.
TBytes LyingChunk(const char* id, std::uint32_t size, const TBytes& body) {
    return TBytes(id, 4) + U32(size) + body;
}
// Builds the 16-byte format body and derives the dependent fields so that they agree. Two channels
// of 16 bits give an alignment of 4, and at a rate of 22050 that makes 88200 bytes per second.
TBytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    return U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
}
// The outer size counts the four form letters as well as the chunks inside.
TBytes Riff(const TBytes& content, const char* form = "WAVE") { return Chunk("RIFF", TBytes(form, 4) + content); }

const TBytes Pcm16 = Fmt(wfPcm, 1, 8000, 16);
// Six bytes make three 16-bit mono samples in the Pcm16 format.
const TBytes Samples = TBytes("\x01\x02\x03\x04\x05\x06", 6);

struct TCase {
    const char* Name;
    TBytes File;
    const char* Error;  // nullptr: reads; "%s" stands for the file name
    std::size_t DataSize = 0;
};

// Binary mode keeps the bytes as given, and the temporary stream is closed before the path is
// returned, so a reader finds the whole file.
std::string Write(const std::string& dir, const std::string& name, const TBytes& bytes) {
    const std::string path = dir + "/" + name + ".wav";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Replaces the first "%s" with the path; a text without one is compared unchanged.
std::string Expected(const char* error, const std::string& path) {
    std::string e = error;
    if (auto at = e.find("%s"); at != std::string::npos)
        e.replace(at, 2, path);
    return e;
}

}  // namespace

TEST(WaveFile, EachBrokenFileFailsWithItsText) {
    // The explicit length of 14 is needed because the literal contains zero bytes, at which a
    // plain conversion to a string would stop. The sample size is 32 bits on two channels, hence
    // the alignment of 8.
    const TBytes extensibleFloat =
        U16(wfExtensible) + U16(2) + U32(48000) + U32(48000 * 8) + U16(8) + U16(32) + U16(22) + U16(32) +
        U32(3) + U16(wfIeeeFloat) + TBytes("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // Each row changes one thing about a readable file, so the error text shows which check caught
    // it. For "fmt cut short" the header promises 16 bytes and 10 follow. Rows with a null error
    // mark what the reader has to put up with: chunks in either order, an odd last chunk without
    // padding, and an outer size beyond the end of the file.
    const TCase cases[] = {
        {"plain", Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples)), nullptr, 6},
        {"text", "Dear trader,\r\nthis is not a sound at all.\r\n", "%s is not a valid wave file"},
        {"empty", "", "%s is not a valid wave file"},
        {"header only", "RIF", "%s is not a valid wave file"},
        {"another form", Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples), "AVI "),
         "%s is not a valid wave file"},
        {"form cut short", Chunk("RIFF", "WA"), "%s is not a valid wave file"},
        {"no fmt", Riff(Chunk("data", Samples)), "%s is not a valid wave file"},
        {"fmt cut short", Riff(LyingChunk("fmt ", 16, Pcm16.substr(0, 10))), "Error reading wave data"},
        {"no data", Riff(Chunk("fmt ", Pcm16) + Chunk("LIST", "INFO")), "No data chunk"},
        {"empty data", Riff(Chunk("fmt ", Pcm16) + Chunk("data", "")), "Chunk has no data"},
        {"data cut short", Riff(Chunk("fmt ", Pcm16) + LyingChunk("data", 1000000, Samples)),
         "Unable to read data chunk"},
        // A size near 4 GiB must fail on the size, not on an allocation.
        {"data size lies", Riff(Chunk("fmt ", Pcm16) + LyingChunk("data", 0xFFFFFFF0u, Samples)),
         "Unable to read data chunk"},
        // An odd chunk is padded to even: the next header starts after the pad byte.
        {"odd chunk before fmt", Riff(Chunk("LIST", "abc") + Chunk("fmt ", Pcm16) + Chunk("data", Samples)),
         nullptr, 6},
        {"odd data, last, unpadded", Riff(Chunk("fmt ", Pcm16) + Chunk("data", "\x01\x02\x03", false)),
         nullptr, 3},
        {"data before fmt", Riff(Chunk("data", Samples) + Chunk("fmt ", Pcm16)), nullptr, 6},
        {"junk with a huge size before fmt",
         Riff(LyingChunk("junk", 0xFFFFFFF0u, "xx") + Chunk("fmt ", Pcm16) + Chunk("data", Samples)),
         "%s is not a valid wave file"},
        // Streaming writers leave a RIFF size larger than the file.
        {"riff size too large",
         LyingChunk("RIFF", 0xFFFFFFFFu, "WAVE" + Chunk("fmt ", Pcm16) + Chunk("data", Samples)), nullptr, 6},
        {"riff after another top-level chunk", Chunk("JUNK", "x") + Riff(Chunk("fmt ", Pcm16) + Chunk("data", Samples)),
         nullptr, 6},
        {"extensible float", Riff(Chunk("fmt ", extensibleFloat) + Chunk("data", TBytes(16, '\0'))), nullptr, 16},
    };
    const std::string dir = test::TempDir("wave");
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The running number keeps the files apart and keeps the free-text case names out of the
        // paths.
        const std::string path = Write(dir, "case" + std::to_string(n++), c.File);
        if (!c.Error) {
            TWaveData w = ReadWaveFile(path);
            EXPECT_EQ(w.Samples.size(), c.DataSize);
            EXPECT_TRUE(IsPlayableWaveFormat(w.Format));
            continue;
        }
        try {
            ReadWaveFile(path);
            // This records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read without error";
        } catch (const EWaveError& e) {
            EXPECT_EQ(e.what(), Expected(c.Error, path));
        }
    }
}

TEST(WaveFile, ReadsTheFormatAndTheSamplesAsStored) {
    // Eight data bytes at an alignment of 4 are two stereo frames. They are printable letters, so
    // any swapped or lost byte shows in the comparison below.
    const std::string path = Write(test::TempDir("wave"), "stereo",
                                   Riff(Chunk("fmt ", Fmt(wfPcm, 2, 22050, 16)) + Chunk("data", "abcdefgh")));
    TWaveData w = ReadWaveFile(path);
    EXPECT_EQ(w.Format.FormatTag, wfPcm);
    EXPECT_EQ(w.Format.Channels, 2);
    EXPECT_EQ(w.Format.SamplesPerSec, 22050u);
    EXPECT_EQ(w.Format.BitsPerSample, 16);
    EXPECT_EQ(w.Format.BlockAlign, 4);
    EXPECT_EQ(std::string(w.Samples.begin(), w.Samples.end()), "abcdefgh");
}

TEST(WaveFile, AFileThatCannotBeOpenedNamesItInQuotes) {
    const std::string dir = test::TempDir("wave");
    // The second path is an existing directory, so testing for existence alone would not be enough
    // to produce this error.
    for (const std::string& path : {dir + "/missing.wav", dir}) {
        try {
            TWaveFile f(path);
            ADD_FAILURE() << path;
        } catch (const EWaveError& e) {
            EXPECT_EQ(e.what(), "Unable to open file \"" + path + "\"");
        }
    }
}

TEST(WaveFile, OnlyFormatsOurOutputCanHandleArePlayable) {
    // The alignment must equal channels times bits divided by 8: two channels of 24 bits need 6,
    // so the row with 4 is refused. Several refused rows have a matching alignment and fail for
    // another reason, such as nine channels, 12-bit samples or 16-bit float. The fourth value is 0
    // in rows that are still playable, so the check must not depend on it.
    struct {
        TWaveFormat F;
        bool Playable;
    } cases[] = {
        {{wfPcm, 1, 0, 0, 1, 8, 0, true}, false},  // no rate
        {{wfPcm, 1, 8000, 8000, 1, 8, 0, true}, true},
        {{wfPcm, 2, 44100, 0, 6, 24, 0, true}, true},
        {{wfPcm, 2, 44100, 0, 4, 24, 0, true}, false},  // alignment does not match
        {{wfPcm, 1, 44100, 0, 2, 12, 0, true}, false},
        {{wfIeeeFloat, 1, 44100, 0, 4, 32, 0, true}, true},
        {{wfIeeeFloat, 1, 44100, 0, 2, 16, 0, true}, false},
        {{0x0002, 1, 44100, 0, 256, 4, 0, true}, false},  // ADPCM
        {{wfExtensible, 2, 48000, 0, 8, 32, wfPcm, true}, true},
        {{wfExtensible, 2, 48000, 0, 8, 32, 0, true}, false},  // unknown sub-format
        {{wfPcm, 9, 44100, 0, 18, 16, 0, true}, false},
        {{wfPcm, 1, 44100, 0, 2, 16, 0, false}, false},  // a 14-byte format names no sample size
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlayableWaveFormat(c.F), c.Playable)
            << c.F.FormatTag << " " << c.F.Channels << "ch " << c.F.BitsPerSample << "bit";
}

TEST(Tune, TonesHaveTheirLengthPitchAndSoftEdges) {
    const auto tone = SynthesizeTone(392, 109, 44100);
    // Integer division drops the partial sample: 4806900 / 1000 gives 4806.
    ASSERT_EQ(tone.size(), 44100u * 109 / 1000);
    // A square wave crosses zero twice a cycle.
    int crossings = 0;
    for (std::size_t i = 1; i < tone.size(); ++i)
        if ((tone[i - 1] < 0) != (tone[i] < 0))
            ++crossings;
    // The product is about 85.5, so counts from 84 to 87 pass; the margin covers partial cycles at
    // the ends.
    EXPECT_NEAR(crossings, 2 * 392 * 0.109, 2);
    // Starting and ending at zero avoids a jump in the signal, which would be heard as a click.
    EXPECT_EQ(tone.front(), 0);
    EXPECT_EQ(tone.back(), 0);
    int peak = 0;
    for (auto s : tone)
        peak = std::max(peak, std::abs(int(s)));
    // The margin of 1 allows for rounding the level to a whole sample value.
    EXPECT_NEAR(peak, 32767 * ToneLevel, 1);

    const auto sine = SynthesizeTone(784, 437, 48000, TToneShape::Sine);
    EXPECT_EQ(sine.size(), 48000u * 437 / 1000);
    EXPECT_TRUE(SynthesizeTone(392, 0).empty());
    // 30000 Hz lies above half the sample rate, 22050, and cannot be represented. The tone turns
    // into silence but keeps its full length of 441 samples, so whatever follows it would not move
    // in time.
    const auto tooHigh = SynthesizeTone(30000, 10, 44100);
    EXPECT_EQ(tooHigh.size(), 441u);
    EXPECT_TRUE(std::all_of(tooHigh.begin(), tooHigh.end(), [](auto s) { return s == 0; }));
}
