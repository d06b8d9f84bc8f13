// The real ALSA output, pointed at ALSA's file plugin over a null device so
// that the test needs no sound card: what the device receives lands in a file.
#include "gui/monitoring/AudioOut.h"
#include "gui/monitoring/SoundUtils.h"
#include "gui/monitoring/WavePlayer.h"

#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace torvex;
using namespace torvex::test;

TEST(AlsaOutput, TuneAndWaveReachTheDevice) {
    if (std::string(SystemAudioName()) != "ALSA" || !std::filesystem::exists("/usr/share/alsa/alsa.conf"))
        GTEST_SKIP() << "built without ALSA";
    const std::string dir = TempDir("alsa");
    const std::string raw = dir + "/device.raw";
    std::ofstream(dir + "/asound.conf") << "</usr/share/alsa/alsa.conf>\n"
                                           "pcm.!default { type file slave { pcm { type null } } file \""
                                        << raw << "\" format \"raw\" }\n";
    // Read by ALSA when it first opens a device; nothing in this process has yet.
    setenv("ALSA_CONFIG_PATH", (dir + "/asound.conf").c_str(), 1);
    SetAudioOut(MakeSystemAudioOut());

    TBeepPlayer beeper;
    bool tuneDone = false;
    beeper.OnComplete = [&](TBeepPlayer&) { tuneDone = true; };
    beeper.Play();
    ASSERT_TRUE(WaitFor([&] { return tuneDone; }));
    EXPECT_EQ(beeper.ErrorText(), "");
    // Six notes of 16-bit mono at 44.1 kHz: five of 109 ms (4806.9 samples, so 4806)
    // and one of 437 ms (19271.7, so 19271) make 43301 samples, 86602 bytes. The
    // pauses between notes are waited out, not written.
    const double tuneBytes = 86602;
    // The file plugin writes whole periods: allow a few frames either way.
    EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(raw)), tuneBytes, 64);

    // A second of 16-bit stereo at 8 kHz; the device file is written anew on each open.
    std::string samples(32000, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>(i * 7);
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string fmt = std::string("\x01\x00\x02\x00", 4) + u32(8000) + u32(32000) + std::string("\x04\x00\x10\x00", 4);
    const std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(32000) + samples;
    std::ofstream(dir + "/second.wav", std::ios::binary) << "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
    TWavePlayer player;
    bool waveDone = false;
    player.OnComplete = [&](TWavePlayer&) { waveDone = true; };
    player.FileName = dir + "/second.wav";
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return waveDone; }));
    std::ifstream in(raw, std::ios::binary);
    const std::string heard((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(heard, samples);
    SetAudioOut(nullptr);
}
