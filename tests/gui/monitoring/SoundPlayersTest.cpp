// The tune and wave players against an output that records what it is given
// and can hold a write open, with the tune's pauses on a manual clock.
#include "gui/monitoring/AlertSounds.h"
#include "gui/monitoring/AudioOut.h"
#include "gui/monitoring/SoundUtils.h"
#include "gui/monitoring/WavePlayer.h"

#include "core/platform/Clock.h"
#include "core/platform/Tune.h"
#include "core/platform/UiThread.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace torvex;
using namespace torvex::test;

namespace {

class TFakeOut final : public IAudioOut {
public:
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Writes;
    int Opens = 0, Aborts = 0;
    bool HoldWrites = false;  // a write stays open until aborted or released
    bool FailOpen = false;
    bool FailWrites = false;  // the device fails at the first write

    bool CanPlay(const TWaveFormat& f) override { return IsPlayableWaveFormat(f); }
    std::unique_ptr<IAudioStream> Open(const TWaveFormat&) override;

    std::size_t WriteCount() {
        std::scoped_lock l(Lock);
        return Writes.size();
    }
    int OpenCount() {
        std::scoped_lock l(Lock);
        return Opens;
    }
    void Release() {
        std::scoped_lock l(Lock);
        HoldWrites = false;
        Changed.notify_all();
    }
};

class TFakeStream final : public IAudioStream {
public:
    explicit TFakeStream(TFakeOut& out) : Out(out) {}
    void Write(const void* data, std::size_t bytes) override {
        std::unique_lock l(Out.Lock);
        if (Aborted)
            return;
        Out.Writes.emplace_back(static_cast<const char*>(data), bytes);
        if (Out.FailWrites)
            throw EAudioError("Failed to write to device");
        Out.Changed.wait(l, [this] { return Aborted || !Out.HoldWrites; });
    }
    void Drain() override {}
    void Abort() override {
        std::scoped_lock l(Out.Lock);
        Aborted = true;
        ++Out.Aborts;
        Out.Changed.notify_all();
    }

    // Runs on the playing thread once a stream's memory has been given back,
    // so that a test can act in the moment after a stream is gone.
    static inline std::function<void()> AfterDelete;
    static void operator delete(void* p, std::size_t size) {
        ::operator delete(p, size);
        if (AfterDelete)
            AfterDelete();
    }

private:
    TFakeOut& Out;
    bool Aborted = false;
};

std::unique_ptr<IAudioStream> TFakeOut::Open(const TWaveFormat&) {
    std::scoped_lock l(Lock);
    if (FailOpen)
        throw EAudioError(OpenDeviceFailed);
    ++Opens;
    return std::make_unique<TFakeStream>(*this);
}

std::string U16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string U32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
std::string WaveBytes(const std::string& samples, std::uint16_t tag = wfPcm) {
    const std::string fmt = U16(tag) + U16(1) + U32(8000) + U32(16000) + U16(2) + U16(16);
    const std::string body = "WAVE" + std::string("fmt ") + U32(16) + fmt + "data" +
                             U32(static_cast<std::uint32_t>(samples.size())) + samples;
    return "RIFF" + U32(static_cast<std::uint32_t>(body.size())) + body;
}

// Drains what a finished test left queued for the UI thread, without waiting for anything.
void Settle() {
    for (int i = 0; i < 5; ++i)
        ProcessUiCalls();
}

class SoundPlayersTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAudioOut(Out);
        SetClock(Time);
        Dir = TempDir("sounds");
    }
    void TearDown() override {
        Settle();
        SetAudioOut(nullptr);
        SetClock(nullptr);
    }
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = Dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::shared_ptr<TFakeOut> Out = std::make_shared<TFakeOut>();
    std::shared_ptr<TManualClock> Time = std::make_shared<TManualClock>();
    std::string Dir;
};

std::size_t NoteBytes(int i) { return SynthesizeTone(AlertTune[i].Frequency, AlertTune[i].DurationMs).size() * 2; }

}  // namespace

TEST_F(SoundPlayersTest, TuneWaitsItsPausesOnTheClockAndPlaysSixNotes) {
    TBeepPlayer beeper;
    int completes = 0;
    beeper.OnComplete = [&](TBeepPlayer& b) {
        ++completes;
        EXPECT_FALSE(b.IsPlaying());
    };
    beeper.Play();
    EXPECT_TRUE(beeper.IsPlaying());
    // The first pause holds the tune while the clock stands still.
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 1; }));
    EXPECT_FALSE(WaitFor([&] { return Out->WriteCount() > 1; }, 50));
    ASSERT_TRUE(WaitFor([&] {
        Time->AdvanceMs(5);
        return completes == 1;
    }));
    ASSERT_EQ(Out->Writes.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Out->Writes[i].size(), NoteBytes(i)) << i;
    EXPECT_EQ(beeper.ErrorText(), "");
    EXPECT_FALSE(beeper.IsPlaying());
}

TEST_F(SoundPlayersTest, StoppingTheTuneBetweenNotesEndsItBeforeTheNextAndCompletes) {
    TBeepPlayer beeper;
    int completes = 0;
    beeper.OnComplete = [&](TBeepPlayer&) { ++completes; };
    beeper.Play();
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 1; }));  // now in the pause after note 1
    beeper.Stop();
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(beeper.IsPlaying());
    Time->Advance(5);
    Settle();  // the playing thread's own notice must not complete it again
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Out->WriteCount(), 1u);
}

TEST_F(SoundPlayersTest, StoppingTheTuneInsideANoteCutsTheNote) {
    Out->HoldWrites = true;
    TBeepPlayer beeper;
    int completes = 0;
    beeper.OnComplete = [&](TBeepPlayer&) { ++completes; };
    beeper.Play();
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 1; }));
    beeper.Stop();  // returns: the held write was aborted
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Out->Aborts, 1);
    EXPECT_EQ(Out->WriteCount(), 1u);
}

TEST_F(SoundPlayersTest, ATuneWithoutADeviceCompletesWithTheError) {
    Out->FailOpen = true;
    TBeepPlayer beeper;
    int completes = 0;
    beeper.OnComplete = [&](TBeepPlayer&) { ++completes; };
    beeper.Play();
    ASSERT_TRUE(WaitFor([&] { return completes == 1; }));
    EXPECT_EQ(beeper.ErrorText(), "Failed to open output device");
    EXPECT_FALSE(beeper.IsPlaying());
    // The next tune that plays clears the error.
    Out->FailOpen = false;
    beeper.Play();
    ASSERT_TRUE(WaitFor([&] {
        Time->AdvanceMs(5);
        return completes == 2;
    }));
    EXPECT_EQ(beeper.ErrorText(), "");
}

TEST_F(SoundPlayersTest, StopRightAfterADeviceErrorFreedTheStreamLeavesItAlone) {
    // The device fails at the first note; the playing thread frees the stream
    // and, in that moment, the tune is stopped from the UI thread.
    Out->FailWrites = true;
    std::mutex m;
    std::condition_variable cv;
    bool freed = false, stopping = false;
    TFakeStream::AfterDelete = [&] {
        std::unique_lock l(m);
        freed = true;
        cv.notify_all();
        cv.wait_for(l, std::chrono::seconds(10), [&] { return stopping; });
        l.unlock();
        // Stop does not return before the playing thread ends, so the test
        // cannot say when it has reached the stream: give it ample time to.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    struct TClearHook {
        ~TClearHook() { TFakeStream::AfterDelete = nullptr; }
    } clearHook;

    TBeepPlayer beeper;
    int completes = 0;
    beeper.OnComplete = [&](TBeepPlayer&) { ++completes; };
    beeper.Play();
    ASSERT_TRUE(WaitFor([&] {
        std::scoped_lock l(m);
        return freed;
    }));
    {
        std::scoped_lock l(m);
        stopping = true;
        cv.notify_all();
    }
    beeper.Stop();  // must not abort the freed stream
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Out->Aborts, 0);
    EXPECT_EQ(beeper.ErrorText(), "Failed to write to device");
    EXPECT_FALSE(beeper.IsPlaying());
    Settle();  // the playing thread's own notice does not complete it again
    EXPECT_EQ(completes, 1);
}

TEST_F(SoundPlayersTest, DestroyingAPlayingPlayerNeitherHangsNorCompletes) {
    Out->HoldWrites = true;
    const std::string wave = File("held.wav", WaveBytes("abcd"));
    auto destroyWhilePlaying = [&](const char* name, auto makePlayer) {
        SCOPED_TRACE(name);
        const std::size_t writes = Out->WriteCount();
        int completes = 0;
        {
            auto player = makePlayer();
            player->OnComplete = [&](auto&) { ++completes; };
            player->Play();
            ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == writes + 1; }));
        }
        Settle();
        EXPECT_EQ(completes, 0);
    };
    destroyWhilePlaying("tune", [] { return std::make_unique<TBeepPlayer>(); });
    destroyWhilePlaying("wave", [&] {
        auto player = std::make_unique<TWavePlayer>();
        player->FileName = wave;
        return player;
    });
}

TEST_F(SoundPlayersTest, WavePlaysTheDataChunkAndCompletes) {
    const std::string samples = "\x10\x00\x20\x00\x30\x00\x40\x00";
    TWavePlayer player;
    player.FileName = File("ok.wav", WaveBytes(std::string(samples.data(), 8) + "\x7F"));  // a stray half frame
    int completes = 0;
    player.OnComplete = [&](TWavePlayer& p) {
        ++completes;
        EXPECT_FALSE(p.IsPlaying());
    };
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return completes == 1; }));
    ASSERT_EQ(Out->Writes.size(), 1u);
    EXPECT_EQ(Out->Writes[0], std::string(samples.data(), 8));
}

TEST_F(SoundPlayersTest, WaveFailuresRaiseTheStepsText) {
    struct {
        const char* Name;
        std::string Bytes;
        bool NoDevice;
        std::string Error;  // "%s": the file's path
    } cases[] = {
        {"letter.txt", "Dear trader, this is not a sound.", false, "%s is not a valid wave file"},
        {"adpcm.wav", WaveBytes("abcd", 0x0002), false, "Can't play format"},
        {"nodevice.wav", WaveBytes("abcd"), true, "Failed to open output device"},
        {"empty.wav", WaveBytes(""), false, "Chunk has no data"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Out->FailOpen = c.NoDevice;
        TWavePlayer player;
        player.FileName = File(c.Name, c.Bytes);
        std::string expected = c.Error;
        if (auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, player.FileName);
        try {
            player.Play();
            ADD_FAILURE() << "played";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), expected);
        }
        EXPECT_FALSE(player.IsPlaying());
    }
    TWavePlayer missing;
    missing.FileName = Dir + "/missing.wav";
    EXPECT_THROW(missing.Play(), EWaveError);
    EXPECT_EQ(Out->OpenCount(), 0);
}

TEST_F(SoundPlayersTest, PlayWhilePlayingRestartsFromTheBeginning) {
    Out->HoldWrites = true;
    TWavePlayer player;
    player.FileName = File("long.wav", WaveBytes("abcdefgh"));
    int completes = 0;
    player.OnComplete = [&](TWavePlayer&) { ++completes; };
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 1; }));
    player.Play();  // stops; the new start follows the stop's completion
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 2; }));
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Out->Aborts, 1);
    EXPECT_EQ(Out->OpenCount(), 2);
    EXPECT_EQ(Out->Writes[1], "abcdefgh");
    EXPECT_TRUE(player.IsPlaying());

    // A plain stop after a play-again request does not start it again.
    player.Play();
    player.Stop();
    ASSERT_TRUE(WaitFor([&] { return completes == 2; }));
    Settle();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(Out->WriteCount(), 2u);
}

TEST_F(SoundPlayersTest, AlertsLeaveAPlayingTuneAloneExceptPrestartAndSwallowErrors) {
    Out->HoldWrites = true;
    TOptions options;
    TAlertSounds sounds(options);
    sounds.Play({skBeeps, "", false});
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 1; }));
    sounds.Play({skBeeps, "", false});
    EXPECT_EQ(Out->OpenCount(), 1);
    sounds.Play({skBeeps, "", true});
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 2; }));
    EXPECT_EQ(Out->OpenCount(), 2);
    EXPECT_EQ(Out->Aborts, 1);

    EXPECT_NO_THROW(sounds.Play({skSoundFn, Dir + "/missing.wav", false}));
    EXPECT_FALSE(sounds.Wave.IsPlaying());
    sounds.Beeper.Stop();

    // Wired to the decisions: an in-play change sounds the chosen wave.
    options.PlaySoundOnInPlay = true;
    options.SoundKind2 = skSoundFn;
    options.SoundFn2 = File("inplay.wav", WaveBytes("wxyz"));
    sounds.CheckMarketState(5, false, false);
    sounds.CheckMarketState(5, true, false);
    ASSERT_TRUE(WaitFor([&] { return Out->WriteCount() == 3; }));
    EXPECT_EQ(Out->Writes[2], "wxyz");
    EXPECT_EQ(sounds.Wave.FileName, options.SoundFn2);
}
