// Sounds load from files, play on the silent driver, and are logged; haptics are counted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/services/Haptics.h"
#include "platform/services/Sound.h"

namespace {

// A tiny AIFF file: mono, 16-bit, 8 kHz, n samples of silence.
std::vector<uint8_t> aiff(uint32_t samples) {
    // Builds the file in order, header first, so the chunk sizes have to be worked out before the
    // samples are written.
    std::vector<uint8_t> out;
    // AIFF numbers are big-endian, so the highest byte goes first whatever the machine's own
    // order.
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    auto be16 = [&](uint16_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
    };
    // Two 32-bit fields come before the samples, then two bytes a sample: 400 samples give 8 + 800
    // = 808.
    uint32_t ssnd = 8 + samples * 2;
    tag("FORM");
    // The size counts what follows this field: the form type, the COMM header and its 18 bytes,
    // then the SSND header and its data. For 400 samples that is 4 + 8 + 18 + 8 + 808 = 846.
    be32(4 + 8 + 18 + 8 + ssnd);
    tag("AIFF");
    tag("COMM");
    be32(18);
    be16(1);
    be32(samples);
    be16(16);
    // 8000 Hz as an 80-bit extended float.
    for (uint8_t b : {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}) out.push_back(b);
    tag("SSND");
    be32(ssnd);
    be32(0);
    be32(0);
    out.resize(out.size() + size_t(samples) * 2, 0);
    return out;
}

// A folder named after the process id and removed with the object. Two of these alive at once in
// one process would share the folder, and the first to go would take the other's files.
struct TempDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("ostrel-sound-" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        auto p = path / name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
};

}  // namespace

TEST(Sound, SystemSoundsLoadPlayAndLog) {
    TempDir dir;
    auto click = dir.write("clic03.aiff", aiff(400));
    auto& log = services::SoundLog::shared();
    // The log is shared by the whole process; entries of earlier tests would upset the counts
    // below.
    log.clear();
    services::SystemSoundID id = services::AudioServicesCreateSystemSoundID(click);
    ASSERT_NE(id, 0u);
    services::AudioServicesPlaySystemSound(id);
    services::AudioServicesPlaySystemSound(id);
    ASSERT_EQ(log.count(), 2u);
    EXPECT_EQ(log.entries()[0].file, "clic03.aiff");
    services::AudioServicesDisposeSystemSoundID(id);
    services::AudioServicesPlaySystemSound(id);  // gone: nothing happens
    EXPECT_EQ(log.count(), 2u);
}

TEST(Sound, UnreadableFilesGiveNoSound) {
    TempDir dir;
    struct Case {
        const char* name;
        std::filesystem::path file;
    };
    // The short file ends at 30 bytes, inside the COMM chunk, whose body runs from byte 20 to 38,
    // so it has no sample data at all.
    std::vector<Case> cases = {
        {"missing", dir.path / "nothing.aiff"},
        {"not audio", dir.write("text.aiff", {'h', 'e', 'l', 'l', 'o'})},
        {"cut short", dir.write("short.aiff", [] { auto a = aiff(400); a.resize(30); return a; }())},
        {"a folder", dir.path},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(services::AudioServicesCreateSystemSoundID(c.file), 0u) << c.name;
        EXPECT_EQ(services::AudioPlayer::initWithContentsOfURL(c.file), nullptr) << c.name;
    }
}

TEST(Sound, AudioPlayerPlaysItsFile) {
    TempDir dir;
    auto swipe = dir.write("swipe.aiff", aiff(800));
    auto player = services::AudioPlayer::initWithContentsOfURL(swipe);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->prepareToPlay());
    // Cleared after prepareToPlay, so entry 0 can only come from play.
    services::SoundLog::shared().clear();
    EXPECT_TRUE(player->play());
    EXPECT_EQ(services::SoundLog::shared().entries().at(0).file, "swipe.aiff");
    // Volume is held to a top of 1, so 3 reads back as 1.
    player->setVolume(3);
    EXPECT_EQ(player->volume(), 1);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
}

TEST(Haptics, GeneratorsCountWhatTheyWereAsked) {
    // The counts belong to the class and not to one generator, so they start from a reset.
    services::ImpactFeedbackGenerator::resetCounts();
    services::ImpactFeedbackGenerator light(services::ImpactFeedbackStyle::Light);
    light.prepare();
    light.impactOccurred();
    light.impactOccurred();
    EXPECT_EQ(services::ImpactFeedbackGenerator::preparedCount(), 1u);
    EXPECT_EQ(services::ImpactFeedbackGenerator::impactCount(), 2u);
}
