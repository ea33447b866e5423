#include "platform/services/Sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>
#include <map>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace services {

namespace {

// Opens the mixer once; falls back to SDL's dummy driver when no device can be opened.
bool openAudio() {
    static int state = 0;  // 0 untried, 1 open, -1 failed
    if (state) return state > 0;
    auto attempt = [] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    };
    bool ok = attempt();
    if (!ok) {
        core::logTagged("SOUND", "no audio device (%s); using the silent driver", SDL_GetError());
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ok = attempt();
    }
    if (!ok) core::logTagged("SOUND", "audio cannot be opened: %s", SDL_GetError());
    state = ok ? 1 : -1;
    return ok;
}

struct SystemSound {
    Mix_Chunk* chunk;
    std::filesystem::path file;
};

std::map<SystemSoundID, SystemSound>& sounds() {
    static std::map<SystemSoundID, SystemSound> s;
    return s;
}
SystemSoundID g_next = 1;

Mix_Chunk* load(const std::filesystem::path& file) {
    if (!openAudio()) return nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        core::logTagged("SOUND", "no sound file %s", file.c_str());
        return nullptr;
    }
    Mix_Chunk* c = Mix_LoadWAV(file.c_str());
    if (!c) core::logTagged("SOUND", "cannot decode %s: %s", file.c_str(), Mix_GetError());
    return c;
}

}  // namespace

SystemSoundID AudioServicesCreateSystemSoundID(const std::filesystem::path& file) {
    Mix_Chunk* c = load(file);
    if (!c) return 0;
    SystemSoundID id = g_next++;
    sounds()[id] = SystemSound{c, file};
    return id;
}

void AudioServicesPlaySystemSound(SystemSoundID id) {
    auto it = sounds().find(id);
    if (it == sounds().end()) return;
    Mix_PlayChannel(-1, it->second.chunk, 0);
    SoundLog::shared().record(it->second.file);
}

void AudioServicesDisposeSystemSoundID(SystemSoundID id) {
    auto it = sounds().find(id);
    if (it == sounds().end()) return;
    Mix_HaltChannel(-1);
    Mix_FreeChunk(it->second.chunk);
    sounds().erase(it);
}

std::shared_ptr<AudioPlayer> AudioPlayer::initWithContentsOfURL(const std::filesystem::path& file) {
    Mix_Chunk* c = load(file);
    if (!c) return nullptr;
    auto p = core::make<AudioPlayer>();
    p->file_ = file;
    p->chunk_ = c;
    return p;
}

AudioPlayer::~AudioPlayer() {
    if (!chunk_) return;
    stop();
    Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

bool AudioPlayer::play() {
    if (!chunk_) return false;
    stop();
    Mix_VolumeChunk(static_cast<Mix_Chunk*>(chunk_), int(volume_ * MIX_MAX_VOLUME));
    channel_ = Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(chunk_), 0);
    SoundLog::shared().record(file_);
    return channel_ >= 0;
}

void AudioPlayer::stop() {
    if (channel_ >= 0 && Mix_GetChunk(channel_) == chunk_) Mix_HaltChannel(channel_);
    channel_ = -1;
}

bool AudioPlayer::isPlaying() const { return channel_ >= 0 && Mix_Playing(channel_) && Mix_GetChunk(channel_) == chunk_; }

void AudioPlayer::setVolume(double v) { volume_ = v < 0 ? 0 : v > 1 ? 1 : v; }

SoundLog& SoundLog::shared() {
    static SoundLog log;
    return log;
}

void SoundLog::record(const std::filesystem::path& file) {
    entries_.push_back(Entry{file.filename().string(), core::RunLoop::main().now()});
}

}  // namespace services
