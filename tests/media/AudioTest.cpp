/*
 * Checks the shared audio session and the player that decodes a sound file and plays it against
 * the run loop's clock. The fixture writes its own small sound files into a scratch directory and
 * puts the clock under manual control, so playing takes no real time. A test creates a player from
 * such a file, starts it and calls advance() to move time on; the end of the sound is noticed only
 * then. Starts and stops reach an output object registered with the session, which records them
 * for comparison.
 */
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using av::AudioPlayer;
using av::AudioSession;

namespace {

// The main run loop and the session are shared by the whole process, so the fixture resets the
// session both before and after each test. Files created by a test must be listed in files_, or
// the directory cannot be removed.
class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main().bindToCurrentThread();
        // From here time stands still except in advance(), which makes exact comparisons of
        // playing positions possible.
        fnd::RunLoop::main().useManualClock();
        AudioSession::sharedInstance().reset();
        char tmpl[] = "/tmp/hovrex-audio-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override {
        AudioSession::sharedInstance().reset();
        // Comes before rmdir, which fails on a directory that still holds files.
        for (const auto& f : files_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    // A 440 Hz tone of `seconds` at 8 kHz, written with libsndfile in the given major format.
    std::string tone(const std::string& name, int major, double seconds, int channels = 1) {
        const std::string path = dir_ + "/" + name;
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = channels;
        info.format = major | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_TRUE(f) << sf_strerror(nullptr);
        // Counts samples over all channels: 1.5 s in stereo is 12000 frames, so 24000 values.
        std::vector<short> data(static_cast<std::size_t>(seconds * 8000) * channels);
        // 0.345 is about 2 * pi * 440 / 8000, the phase step from one sample to the next in a mono
        // file.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<short>(8000 * std::sin(i * 0.345));
        // This call counts frames, not single values, hence the division by the number of
        // channels.
        sf_writef_short(f, data.data(), static_cast<sf_count_t>(data.size() / channels));
        // The file is complete only once closed, so this must happen before a player opens the
        // path.
        sf_close(f);
        files_.push_back(path);
        return path;
    }
    std::string file(const std::string& name, const std::string& content) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // content is on disk when the path is returned.
        std::ofstream(path) << content;
        files_.push_back(path);
        return path;
    }
    void advance(double s) { fnd::RunLoop::main().advance(s); }

    std::string dir_;
    std::vector<std::string> files_;
};

// Turns the player's notices into a list of strings, so that one comparison checks their number,
// order and starting positions.
struct RecordingOutput : av::AudioOutput {
    std::vector<std::string> events;
    void playerDidStart(const AudioPlayer&, double from) override {
        // Positions are rounded to tenths of a second: starting from 1.5 s is recorded as "start
        // 15".
        events.push_back("start " + std::to_string(static_cast<int>(std::lround(from * 10))));
    }
    void playerDidStop(const AudioPlayer&) override { events.push_back("stop"); }
};

}  // namespace

TEST_F(Audio, SessionCategoryIsSavedAndRestored) {
    auto& session = AudioSession::sharedInstance();
    EXPECT_EQ(session.category(), av::AVAudioSessionCategorySoloAmbient);
    // A copy by value, so that it keeps the old name while the session changes category.
    const std::string saved = session.category();
    EXPECT_TRUE(session.setCategory(std::string(av::AVAudioSessionCategoryPlayAndRecord)));
    EXPECT_EQ(session.category(), "AVAudioSessionCategoryPlayAndRecord");
    EXPECT_TRUE(session.setActive(true));
    EXPECT_TRUE(session.isActive());
    std::string error;
    // An unknown name is refused with an error and must leave the category set before it in force.
    EXPECT_FALSE(session.setCategory("Loud", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(session.category(), av::AVAudioSessionCategoryPlayAndRecord);
    EXPECT_TRUE(session.setCategory(saved));
    EXPECT_EQ(session.category(), saved);
}

TEST_F(Audio, DecodesCafAndWav) {
    struct Case {
        const char* name;
        int major;
        int channels;
    };
    const Case cases[] = {{"comment.caf", SF_FORMAT_CAF, 1}, {"tone.wav", SF_FORMAT_WAV, 2}};
    for (const auto& c : cases) {
        std::string error;
        auto player = AudioPlayer::initWithContentsOfURL(
            fnd::Url::fileURLWithPath(tone(c.name, c.major, 1.5, c.channels)), &error);
        ASSERT_TRUE(player) << c.name << ": " << error;
        EXPECT_DOUBLE_EQ(player->duration(), 1.5) << c.name;
        EXPECT_EQ(player->numberOfChannels(), c.channels);
        // The samples of all channels sit in one buffer: 1.5 s at 8000 Hz is 12000 per channel, so
        // 24000 for the stereo file.
        EXPECT_EQ(player->samples()->size(), static_cast<std::size_t>(12000 * c.channels));
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->currentTime(), 0.0);
    }
}

TEST_F(Audio, UnreadableFilesGiveNoPlayer) {
    const std::string fifo = dir_ + "/pipe.caf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Listed by hand because mkfifo, unlike the fixture's own writers, does not register the path
    // for removal.
    files_.push_back(fifo);
    const std::string paths[] = {dir_ + "/missing.caf", file("text.caf", "not a sound"),
                                 file("empty.wav", ""), fifo};
    for (const auto& p : paths) {
        std::string error;
        // The "caf" argument must not rescue content that is no sound. The pipe has no writer, so
        // the call must also return without waiting for one.
        EXPECT_FALSE(AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(p), "caf", &error)) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
    EXPECT_FALSE(AudioPlayer::initWithContentsOfURL(*fnd::Url::URLWithString("http://h/a.caf")));
}

TEST_F(Audio, TimeFollowsTheRunLoopClock) {
    auto player = AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(tone("a.caf", SF_FORMAT_CAF, 2.0)));
    ASSERT_TRUE(player);
    auto output = std::make_shared<RecordingOutput>();
    // Set before the first play(), otherwise the opening "start 0" would be missed.
    AudioSession::sharedInstance().setOutput(output);
    int finished = 0;
    // One number tells both count and outcome: 1 means a single successful finish, while any
    // unsuccessful one would add 100.
    player->setFinishHandler([&](bool ok) { finished += ok ? 1 : 100; });
    EXPECT_TRUE(player->prepareToPlay());
    EXPECT_TRUE(player->play());
    advance(0.5);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    player->pause();
    // Longer than the whole 2 s sound, so a pause that let the clock run on would show in the
    // position.
    advance(3);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_FALSE(player->isPlaying());
    player->setCurrentTime(1.0);
    player->play();
    advance(0.25);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.25);
    player->setCurrentTime(9);  // clamped to the end: it finishes at once
    // Moves no time, but lets the run loop handle an end that is already due.
    advance(0);
    EXPECT_FALSE(player->isPlaying());
    // Reaching the end puts the position back to the start.
    EXPECT_EQ(player->currentTime(), 0.0);
    EXPECT_EQ(finished, 1);
    player->setCurrentTime(1.5);
    player->play();
    advance(0.1);
    player->stop();
    // stop() keeps the position, 1.5 + 0.1 s, where a natural finish would rewind.
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.6);
    // Runs well past the 0.4 s that were left: a stopped player must not finish later.
    advance(5);
    EXPECT_EQ(finished, 1);
    // The jump to 9 s during play shows up as a "stop" followed by "start 20", the clamped 2.0 s;
    // the "stop" after that is the finish. Seeking while paused adds no entry of its own.
    EXPECT_EQ(output->events, (std::vector<std::string>{"start 0", "stop", "start 10", "stop",
                                                        "start 20", "stop", "start 15", "stop"}));
}

TEST_F(Audio, PlaysToTheEndOnceAndIsSafeToDropWhilePlaying) {
    auto player = AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(tone("b.wav", SF_FORMAT_WAV, 1.0)));
    ASSERT_TRUE(player);
    int finished = 0;
    player->setFinishHandler([&](bool) { ++finished; });
    player->play();
    // One millisecond before the end of the 1 s sound; the next step of 0.002 s crosses it.
    advance(0.999);
    EXPECT_TRUE(player->isPlaying());
    advance(0.002);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0.0);
    advance(2);
    EXPECT_EQ(finished, 1);

    player->play();
    std::weak_ptr<AudioPlayer> weak = player;
    player.reset();
    // Holds only if neither the run loop nor the session keeps an owning reference to a playing
    // player.
    EXPECT_TRUE(weak.expired());
    advance(2);  // its end item must find nothing
    EXPECT_EQ(finished, 1);
}
