#pragma once
// Sounds from files: system sounds made from a file and played by id, and an audio player
// for one file. Played with SDL2_mixer (any file it decodes: AIFF, WAV, OGG, ...). When no
// audio device opens, SDL's dummy driver is used, so sounds still load and "play" silently
// (tests run with SDL_AUDIODRIVER=dummy). Every play is recorded in the sound log.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace services {

using SystemSoundID = uint32_t;

// 0 when the file cannot be read or decoded.
SystemSoundID AudioServicesCreateSystemSoundID(const std::filesystem::path& file);
void AudioServicesPlaySystemSound(SystemSoundID id);  // unknown ids do nothing
void AudioServicesDisposeSystemSoundID(SystemSoundID id);

class AudioPlayer : public core::Object {
    OSTREL_CLASS(AudioPlayer, core::Object)
public:
    // Null when the file cannot be read or decoded.
    static std::shared_ptr<AudioPlayer> initWithContentsOfURL(const std::filesystem::path& file);
    ~AudioPlayer() override;
    bool prepareToPlay() { return chunk_ != nullptr; }
    bool play();
    void stop();
    bool isPlaying() const;
    double volume() const { return volume_; }
    void setVolume(double v);
    const std::filesystem::path& url() const { return file_; }

private:
    std::filesystem::path file_;
    void* chunk_ = nullptr;
    int channel_ = -1;
    double volume_ = 1;
};

// What was played, in order (file names), for tests and for looking at a session.
class SoundLog {
public:
    static SoundLog& shared();
    struct Entry {
        std::string file;  // the file's name, without folders
        double time;       // the run loop's clock
    };
    std::vector<Entry> entries() const { return entries_; }
    size_t count() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    void record(const std::filesystem::path& file);

private:
    std::vector<Entry> entries_;
};

}  // namespace services
