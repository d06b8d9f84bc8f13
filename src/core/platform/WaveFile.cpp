#include "core/platform/WaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvex {

namespace {

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The tail shared by the sub-format GUIDs of extensible formats: the format
// tag sits in the first two bytes, the rest is always this.
constexpr unsigned char GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

std::uint16_t TWaveFormat::SampleEncoding() const {
    const std::uint16_t tag = FormatTag == wfExtensible ? SubFormat : FormatTag;
    return tag == wfPcm || tag == wfIeeeFloat ? tag : 0;
}

bool IsPlayableWaveFormat(const TWaveFormat& f) {
    if (!f.Complete || f.Channels < 1 || f.Channels > 8)
        return false;
    if (f.SamplesPerSec < 1000 || f.SamplesPerSec > 384000)
        return false;
    switch (f.SampleEncoding()) {
    case wfPcm:
        if (f.BitsPerSample != 8 && f.BitsPerSample != 16 && f.BitsPerSample != 24 &&
            f.BitsPerSample != 32)
            return false;
        break;
    case wfIeeeFloat:
        if (f.BitsPerSample != 32 && f.BitsPerSample != 64)
            return false;
        break;
    default:
        return false;
    }
    return f.BlockAlign == f.Channels * (f.BitsPerSample / 8);
}

TWaveFile::TWaveFile(const std::string& fileName) : Name(fileName) {
    // Non-blocking so that a named pipe chosen by mistake cannot hang the UI thread.
    Fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (Fd >= 0 && (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(Fd);
        Fd = -1;
    }
    if (Fd < 0)
        throw EWaveError("Unable to open file \"" + fileName + "\"");
    FileSize = static_cast<std::uint64_t>(st.st_size);
}

TWaveFile::~TWaveFile() {
    if (Fd >= 0)
        ::close(Fd);
}

bool TWaveFile::ReadAt(std::uint64_t pos, void* buf, std::size_t len) const {
    if (pos > FileSize || len > FileSize - pos)
        return false;
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        const ssize_t n = ::pread(Fd, p, len, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        pos += static_cast<std::uint64_t>(n);
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// Walks the chunks in [from, end): each is an id, a size and the data padded
// to an even length. A chunk whose size runs past `end` ends the walk, since
// nothing after it can be located; it is still returned when it is the one
// asked for, and the caller's read then comes up short.
bool TWaveFile::FindChunk(std::uint64_t from, std::uint64_t end, const char id[4], TChunk& out) const {
    std::uint64_t pos = from;
    while (pos + 8 <= end) {
        unsigned char h[8];
        if (!ReadAt(pos, h, sizeof h))
            return false;
        const std::uint32_t size = Le32(h + 4);
        if (std::memcmp(h, id, 4) == 0) {
            out = {pos + 8, size};
            return true;
        }
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    return false;
}

TWaveFormat TWaveFile::ReadFormat() {
    const std::string invalid = Name + " is not a valid wave file";
    // The RIFF chunk of form WAVE among the file's top-level chunks.
    HaveRiff = false;
    std::uint64_t pos = 0;
    TChunk riff;
    while (!HaveRiff && FindChunk(pos, FileSize, "RIFF", riff)) {
        char form[4];
        if (riff.Size >= 4 && ReadAt(riff.Start, form, 4) && std::memcmp(form, "WAVE", 4) == 0) {
            HaveRiff = true;
            break;
        }
        pos = riff.Start + riff.Size + (riff.Size & 1u);
    }
    if (!HaveRiff)
        throw EWaveError(invalid);
    RiffStart = riff.Start + 4;
    // Writers that stream often leave the RIFF size too large; the file's end bounds it.
    RiffEnd = std::min<std::uint64_t>(riff.Start + riff.Size, FileSize);

    TChunk fmt;
    if (!FindChunk(RiffStart, RiffEnd, "fmt ", fmt))
        throw EWaveError(invalid);
    if (fmt.Size > RiffEnd - fmt.Start)
        throw EWaveError("Error reading wave data");
    // Only the first 40 bytes mean anything to us; the size check above stands
    // for reading the rest.
    unsigned char b[40] = {};
    const std::size_t take = std::min<std::size_t>(fmt.Size, sizeof b);
    if (!ReadAt(fmt.Start, b, take))
        throw EWaveError("Error reading wave data");

    TWaveFormat f;
    if (take >= 14) {
        f.FormatTag = Le16(b);
        f.Channels = Le16(b + 2);
        f.SamplesPerSec = Le32(b + 4);
        f.AvgBytesPerSec = Le32(b + 8);
        f.BlockAlign = Le16(b + 12);
    }
    if (take >= 16) {
        f.BitsPerSample = Le16(b + 14);
        f.Complete = true;
    }
    if (f.FormatTag == wfExtensible && take >= 40 && std::memcmp(b + 26, GuidTail, 14) == 0)
        f.SubFormat = Le16(b + 24);
    return f;
}

std::uint32_t TWaveFile::FindData() {
    HaveData = false;
    if (!HaveRiff || !FindChunk(RiffStart, RiffEnd, "data", Data))
        throw EWaveError("No data chunk");
    if (Data.Size == 0)
        throw EWaveError("Chunk has no data");
    HaveData = true;
    return Data.Size;
}

std::vector<std::uint8_t> TWaveFile::ReadData() {
    // A size the file cannot hold fails before anything is allocated for it.
    if (!HaveData || Data.Size > RiffEnd - Data.Start)
        throw EWaveError("Unable to read data chunk");
    std::vector<std::uint8_t> samples(Data.Size);
    if (!ReadAt(Data.Start, samples.data(), samples.size()))
        throw EWaveError("Unable to read data chunk");
    return samples;
}

TWaveData ReadWaveFile(const std::string& fileName) {
    TWaveFile file(fileName);
    TWaveData out;
    out.Format = file.ReadFormat();
    file.FindData();
    out.Samples = file.ReadData();
    return out;
}

}  // namespace torvex
