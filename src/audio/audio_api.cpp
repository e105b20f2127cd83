/*
 * Keeps a fixed table of named sound records with reference counts and cache modes, a fixed pool
 * of voices found by play id, and one music track with a queued successor, and sends all playback
 * to whichever back end is installed, falling back to a silent one. GetSound,
 * GetSoundWithCacheMode and LoadSound find or create a record and read its file through the back
 * end while one is running; ReleaseSound counts down and unloads at zero but keeps the record.
 * PlaySoundDelayed takes a voice, and UpdateAudio, once a frame, starts delayed voices, advances
 * volume slides, swaps music tracks and frees released data no other holder keeps. StartSound or
 * StartSoundWith must run before anything loads, and StopSound clears every table before the back
 * end is dropped. Callers reach the functions through the table that AudioApi returns.
 */
#include "audio/audio_api.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_reader.h"
#include "base/name_hash.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "filesystem/file_system.h"
#include "threading/clock.h"
#include "threading/named_mutex.h"

// One slot of g_sounds; `index` stays with the slot through every reset, and `has_name` marks the
// slot as in use.
struct zt_sound_t {
  std::string name;
  bool has_name = false;  // a record without a name is free
  uint32_t name_hash = 0;
  int index = 0;
  // Kept within 0..kMaxReferences by CapReferences.
  int16_t reference_count = 0;
  uint16_t cache_state = 0;  // 0 not loaded, else the mode it was loaded with
  // Set by the first loading get, so repeated GetSound calls add one reference in all; cleared
  // again when the sound hibernates.
  bool got_by_get_sound = false;
  bool loaded = false;
  // Shared: Unload moves it to g_released, so a back end or voice still holding a copy keeps the
  // data alive.
  ZTAudio::SoundDataPtr data;
  // The file the data came from and its size and time then (hot reload).
  std::string source;
  // -1 and 0 when the file's info could not be read.
  int64_t source_size = -1;
  uint32_t source_time = 0;
};

namespace ZTAudio {
namespace {

// Fixed capacities: NewRecord refuses a 2049th record, NewVoice a 257th voice, and CapReferences
// clamps counts at 4096.
constexpr int kMaxSounds = 2048;
constexpr int kMaxVoices = 256;
constexpr int kMaxReferences = 4096;
// Seconds; longer delays are warned about and clamped in PlaySoundDelayed.
constexpr float kMaxDelay = 15.0f;
// Cache modes; LoadWithMode tests kCacheLoad as a bit, so any mode containing it loads.
constexpr int kCacheNothing = ZT_SOUND_CACHE_NOTHING;
constexpr int kCacheLoad = ZT_SOUND_CACHE_LOAD;
constexpr int kCacheLookUp = ZT_SOUND_CACHE_LOOK_UP;

// A volume ramp from `start` to `target` over `duration` seconds, with `elapsed` advanced by frame
// time; with `stop_at_end` the voice is stopped and removed when it ends.
struct Slide {
  float elapsed = 0, duration = 0, start = 0, target = 0;
  bool stop_at_end = false;
  bool active = false;
};

// `started` stays false while a delayed voice waits for `start_time`; until then setters only
// store their values, and StartVoice hands them to the back end.
struct Voice {
  uint32_t play_id = 0;
  zt_sound_t *sound = nullptr;
  int channel = 0;  // the back end's voice
  float volume = 1, pan = 0, pitch = 1;
  bool looping = false, paused = false, started = false;
  int64_t start_time = 0;  // milliseconds of the engine clock
  Slide slide;
};

// `current` is the playing track; `next` starts in UpdateMusic only once `current` is null, which
// happens when its fade-out to stop ends.
struct Music {
  zt_sound_t *current = nullptr;
  zt_sound_t *next = nullptr;  // waits for the current one to fade out
  float next_volume = 0, next_fade_in = 0;
  float volume = 0;
  // -1 is never a clamped volume, so the first SendMusicVolume always reaches the back end.
  float sent_volume = -1;  // last volume given to the back end
  Slide slide;
  bool playing = false, fading_out_to_stop = false, paused = false;
};

// Slots 0..g_sound_count-1 have been used; freed slots are reused by NewRecord, and the count only
// drops in ResetTables.
zt_sound_t g_sounds[kMaxSounds];
int g_sound_count = 0;
// Live voices are packed at the front; RemoveVoiceAt moves the last one into a removed voice's
// place.
Voice g_voices[kMaxVoices];
int g_voice_count = 0;
// Play ids wrap past zero without ever issuing 0, which FindVoice treats as no voice.
uint32_t g_next_play_id = 1;
Music g_music;
float g_master_volume = 1.0f;
// FreeReleased drops each entry once this vector is its only holder.
std::vector<SoundDataPtr> g_released;  // waits until no back end holds it

SoundImplementationNull g_silent;
std::unique_ptr<SoundImplementation> g_owned;
// Never null: it points at g_silent whenever no owned back end is installed.
SoundImplementation *g_backend = &g_silent;
bool g_running = false;   // a back end is started: sounds load
bool g_disabled = false;  // NO_SOUND
// -1 means no frame yet, so the first UpdateAudio advances time by 0.
int64_t g_last_frame_ms = -1;

// Replaceable through SetImplementationFactories before StartSound chooses a back end.
ImplementationFactory g_xaudio2_factory = CreateXAudio2Implementation;
ImplementationFactory g_alternative_factory = CreateAlternativeImplementation;

int64_t EngineMilliseconds() { return ZTThreading::MonotonicNanoseconds() / 1000000; }
// Replaceable through SetClock.
int64_t (*g_clock)() = EngineMilliseconds;

// Looked up on every print, so the setting can change while running.
bool Counting() { return ZTDiagnostics::FeatureEnabled("PRINT_REFERENCE_COUNT_CHANGES"); }
bool ReferenceCountingOn() { return !ZTDiagnostics::FeatureEnabled("DISABLE_REFERENCE_COUNTING"); }
// Names beginning with '!' are placeholders: they get a record but are never loaded, counted,
// played or released.
bool IsPlaceholder(const zt_sound_t *s) { return s->name[0] == '!'; }

// NaN takes `fallback`; infinities clamp like any other value.
float Clamp(float v, float lo, float hi, float fallback) {
  if (std::isnan(v)) return fallback;
  return v < lo ? lo : v > hi ? hi : v;
}
// Values within 0.001 of an end snap to it, for example 0.0005 becomes 0 and 0.9995 becomes 1, and
// NaN becomes 0.
float SnapVolume(float v) {
  v = Clamp(v, 0, 1, 0);
  return v < 0.001f ? 0.0f : v > 0.999f ? 1.0f : v;
}
// Negative and NaN durations become 0; the cap is one million seconds.
float Seconds(float t) { return Clamp(t, 0, 1e6f, 0); }

// Looks for a dot only after the last slash: "sfx/hit.wav" has an extension, "music/a.b/track" has
// none.
bool HasExtension(const char *name) {
  const char *slash = strrchr(name, '/');
  return strchr(slash ? slash + 1 : name, '.') != nullptr;
}

// Developer mode only: warns when a dot sits in the last four characters of a name of at least
// five, so "boom.ogg" and "a.ogg" warn but "x.y" does not.
void CheckName(const char *name) {
  if (!ZTLog::IsDeveloperMode()) return;
  const size_t n = strlen(name);
  if (n >= 5 && memchr(name + n - 4, '.', 4))
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Sound name '%s' has file extension. Remove it from the file name.", name);
}

// ---- loading -------------------------------------------------------------

bool ReadInto(zt_sound_t &s, const std::string &path) {
  // Stamped before reading: a file changed while it is read counts as
  // changed at the next reload.
  zt_file_info_t info{};
  const bool stamped = ZTFileSystem::GetFileInfo(path.c_str(), &info);
  auto data = std::make_shared<SoundData>();
  // On a failed read or prepare, `s` is left unchanged and the new data is dropped.
  if (!ReadSoundFile(path.c_str(), *data) || !g_backend->PrepareSound(*data)) return false;
  s.data = std::move(data);
  s.loaded = true;
  s.source = path;
  s.source_size = stamped ? info.size : -1;
  s.source_time = stamped ? info.modification_time : 0;
  return true;
}

// Returns true without reading when no back end runs or sound is disabled, so LoadWithMode still
// records the mode. A name with an extension is read as it stands; otherwise the back end's
// preferred extension is tried first, and if that file exists its result is final, then ogg, mp3
// and wav in order, stopping at the first that exists and reads.
bool LoadSoundFile(zt_sound_t &s) {
  if (!g_running || g_disabled) return true;
  if (HasExtension(s.name.c_str())) return ReadInto(s, s.name);
  if (const char *preferred = g_backend->PreferredExtension()) {
    const std::string path = s.name + "." + preferred;
    if (ZTFileSystem::FileExists(path.c_str())) return ReadInto(s, path);
  }
  for (const char *extension : {"ogg", "mp3", "wav"}) {
    char path[1024];
    snprintf(path, sizeof path, "%s.%s", s.name.c_str(), extension);
    if (ZTFileSystem::FileExists(path) && ReadInto(s, path)) return true;
  }
  return false;
}

// The back end is told first; the data then waits in g_released instead of being destroyed here.
void Unload(zt_sound_t &s) {
  if (s.data) {
    g_backend->ReleaseSound(*s.data);
    g_released.push_back(std::move(s.data));
    s.data.reset();
  }
  s.loaded = false;
}

// Asking for the current mode does nothing. A loading mode retries only while the user picks try
// again, and records the mode even when loading failed and the user went on; kCacheNothing
// unloads; other modes leave the record as it is.
void LoadWithMode(zt_sound_t &s, int mode) {
  if (mode == s.cache_state) return;
  if (mode & kCacheLoad) {
    while (!LoadSoundFile(s)) {
      char text[1200];
      snprintf(text, sizeof text, "Failed to load sound '%s'.", s.name.c_str());
      if (ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_CANCEL_TRY_CONTINUE, text, false) !=
          ZT_POPUP_RESULT_TRY_AGAIN)
        break;
    }
    s.cache_state = uint16_t(mode);
  } else if (mode == kCacheNothing) {
    Unload(s);
    s.cache_state = 0;
  }
}

// Compares the hash before the full string and skips free slots.
zt_sound_t *Find(const char *name) {
  const uint32_t hash = ZTBase::NameHash(name);
  for (int i = 0; i < g_sound_count; ++i)
    if (g_sounds[i].has_name && g_sounds[i].name_hash == hash && g_sounds[i].name == name) return &g_sounds[i];
  return nullptr;
}

// Reuses the first free slot, else appends; with all 2048 slots named it shows an error and
// returns null. The record is wiped but keeps its index and starts with one reference.
zt_sound_t *NewRecord(const char *name) {
  ZT_PRINT("..caching sound '%s'", name);
  zt_sound_t *s = nullptr;
  for (int i = 0; i < g_sound_count && !s; ++i)
    if (!g_sounds[i].has_name) s = &g_sounds[i];
  if (!s) {
    if (g_sound_count == kMaxSounds) {
      ZTPopup::ShowErrorPopup(ZT_LOG_ERROR, " ! Zenta out of free sounds.");
      return nullptr;
    }
    s = &g_sounds[g_sound_count];
    s->index = g_sound_count++;
  }
  const int index = s->index;
  *s = zt_sound_t{};
  s->index = index;
  s->name = name;
  s->has_name = true;
  s->name_hash = ZTBase::NameHash(name);
  s->reference_count = 1;
  return s;
}

// For example 4097 becomes 4096 with a warning, and -3 becomes 0.
void CapReferences(zt_sound_t &s, int count) {
  if (count > kMaxReferences) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Sound '%s' reference count suspiciously high: capping at %d.",
                            s.name.c_str(), kMaxReferences);
    count = kMaxReferences;
  }
  s.reference_count = int16_t(count < 0 ? 0 : count);
}

// ---- API: sounds ----------------------------------------------------------

zt_sound_t *GetSoundWithCacheMode(const char *name, int mode) {
  if (g_disabled) return nullptr;
  if (!name) {
    // The name would be read below: report and give nothing.
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Audio_GetSoundWithCacheMode called with null parameter.");
    return nullptr;
  }
  CheckName(name);
  ZTThreading::MutexHold hold(ZTThreading::LOCK_GET_SOUND);
  const bool loading = mode != kCacheNothing && mode != kCacheLookUp;
  if (zt_sound_t *s = Find(name)) {
    if (loading && !IsPlaceholder(s)) {
      if (!s->got_by_get_sound) {
        CapReferences(*s, s->reference_count + 1);
        s->got_by_get_sound = true;
        if (Counting()) ZT_PRINT("'%s' ref count++ (GetSound): now %d", name, s->reference_count);
      }
      // A sound registered without loading, or hibernated, loads now.
      if (g_running) LoadWithMode(*s, mode);
    }
    return s;
  }
  if (mode == kCacheLookUp) return nullptr;
  zt_sound_t *s = NewRecord(name);
  if (!s) return nullptr;
  if (mode == kCacheNothing) {
    s->reference_count = 0;
    if (Counting()) ZT_PRINT("'%s' ref count = 0 (CACHE_NOTHING)", name);
    return s;
  }
  s->got_by_get_sound = true;
  if (Counting()) ZT_PRINT("'%s' ref count = 1 (GetSound)", name);
  // A placeholder only remembers the mode; it never loads.
  if (IsPlaceholder(s))
    s->cache_state = uint16_t(mode);
  else if (g_running)
    LoadWithMode(*s, mode);
  return s;
}

zt_sound_t *GetSound(const char *name) { return GetSoundWithCacheMode(name, kCacheLoad); }

// Every call adds a reference; a count that reaches 1 means the record had been hibernated or
// created with cache-nothing, so it loads again.
zt_sound_t *LoadSound(const char *name) {
  if (g_disabled) return nullptr;
  if (!name) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Audio_LoadSound called with null parameter.");
    return nullptr;
  }
  CheckName(name);
  ZTThreading::MutexHold hold(ZTThreading::LOCK_GET_SOUND);
  if (zt_sound_t *s = Find(name)) {
    if (IsPlaceholder(s)) return s;
    if (Counting()) ZT_PRINT("'%s' ref count++: now %d", name, s->reference_count + 1);
    CapReferences(*s, s->reference_count + 1);
    if (s->reference_count == 1 && g_running) LoadWithMode(*s, kCacheLoad);
    return s;
  }
  zt_sound_t *s = NewRecord(name);
  if (!s) return nullptr;
  if (Counting()) ZT_PRINT("'%s' ref count = 1", name);
  if (IsPlaceholder(s))
    s->cache_state = kCacheLoad;
  else if (g_running)
    LoadWithMode(*s, kCacheLoad);
  return s;
}

// `count` may be negative, and CapReferences floors the result at 0. A reload happens only on a
// rise from 0 to above 0 on an unloaded record; cache_state is cleared first so LoadWithMode does
// not treat the mode as already in place.
void AddSoundReferences(zt_sound_t *s, int count) {
  if (g_disabled || !s || !s->has_name || IsPlaceholder(s)) return;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_GET_SOUND);
  const int before = s->reference_count;
  CapReferences(*s, before + count);
  if (before == 0 && !s->loaded && s->reference_count > 0 && g_running) {
    s->cache_state = 0;
    LoadWithMode(*s, kCacheLoad);
  }
}

// Reports 1 when sound is disabled, so callers waiting for a load go on.
int IsSoundLoaded(zt_sound_t *s) {
  if (g_disabled) return 1;
  return s && s->loaded;
}

// With reference counting switched off, one release unloads the sound and frees its slot at once,
// keeping only the index. Otherwise the count drops by one; at zero the data is unloaded but the
// record stays for a later get.
void ReleaseSound(zt_sound_t *s) {
  if (g_disabled || !s || !s->has_name || IsPlaceholder(s)) return;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_GET_SOUND);
  const char *name = s->name.c_str();
  if (!ReferenceCountingOn()) {
    Unload(*s);
    const int index = s->index;
    *s = zt_sound_t{};
    s->index = index;
    return;
  }
  s->reference_count = int16_t(s->reference_count - 1);
  if (Counting()) ZT_PRINT("ReleaseSound: '%s' ref count--: now %d", name, s->reference_count);
  if (s->reference_count == 0) {
    if (s->got_by_get_sound)
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                              "Releasing sound '%s' too many times: ref counting will get messed up. NOTE: sound has "
                              "been accessed using GetSound which increses ref count by 1 once.",
                              name);
    ZT_PRINT("Hibernating sound '%s'..", name);
    Unload(*s);
    // The record stays: a later get loads it again.
    s->cache_state = 0;
    s->got_by_get_sound = false;
  } else if (s->reference_count < 0) {
    s->reference_count = 0;
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Sound '%s' reference count less than zero.", name);
  }
}

// Searches like LoadSoundFile but without the back end's preferred extension.
int SoundExists(const char *name) {
  if (g_disabled || !name) return 0;
  if (HasExtension(name)) return ZTFileSystem::FileExists(name);
  for (const char *extension : {"ogg", "mp3", "wav"}) {
    char path[1024];
    snprintf(path, sizeof path, "%s.%s", name, extension);
    if (ZTFileSystem::FileExists(path)) return 1;
  }
  return 0;
}

// ---- voices ---------------------------------------------------------------

Voice *FindVoice(uint32_t play_id) {
  if (play_id == 0) return nullptr;
  for (int i = 0; i < g_voice_count; ++i)
    if (g_voices[i].play_id == play_id) return &g_voices[i];
  return nullptr;
}

// Any Voice pointer or index past the removed one may now name a different voice; the vacated last
// slot is cleared so its play id is no longer found.
void RemoveVoiceAt(int index) {
  g_voices[index] = g_voices[--g_voice_count];
  g_voices[g_voice_count] = Voice{};
}
void RemoveVoice(Voice *v) { RemoveVoiceAt(int(v - g_voices)); }

// Keeps voices still waiting for their delay and voices in a slide.
void DropFinishedVoices() {
  for (int i = 0; i < g_voice_count;) {
    const Voice &v = g_voices[i];
    if (v.started && !v.slide.active && !g_backend->IsPlaying(v.channel))
      RemoveVoiceAt(i);
    else
      ++i;
  }
}

// When the pool is full, finished voices are swept out before giving up with null.
Voice *NewVoice() {
  if (g_voice_count == kMaxVoices) DropFinishedVoices();
  if (g_voice_count == kMaxVoices) return nullptr;
  Voice &v = g_voices[g_voice_count++];
  v = Voice{};
  v.play_id = g_next_play_id++;
  if (g_next_play_id == 0) g_next_play_id = 1;
  return &v;
}

// A back end channel of 0 means the play failed. A voice paused while waiting starts and is paused
// right away.
bool StartVoice(Voice &v) {
  if (!v.sound || !v.sound->loaded) return false;
  v.channel = g_backend->PlayLooping(v.sound->data, v.volume, v.pan, v.pitch, v.looping);
  if (!v.channel) return false;
  v.started = true;
  if (v.paused) g_backend->SetPaused(v.channel, true);
  return true;
}

// Returns 0 when anything is refused. The delay is clamped to 0..15 s; for example 2.5 s sets
// start_time to now + 2500 ms and leaves the voice for UpdateVoices. Pitch is clamped to
// 0.25..1.5, with NaN becoming 1.
uint32_t PlaySoundDelayed(zt_sound_t *sound, float volume, float pan, float pitch, int looping, float delay) {
  if (g_disabled || !sound || !sound->has_name || IsPlaceholder(sound) || !sound->loaded) return 0;
  delay = Seconds(delay);
  if (delay > kMaxDelay) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "Trying to play sound '%s' with too long delay %.1fs (warning triggers at %.0fs)",
                            sound->name.c_str(), double(delay), double(kMaxDelay));
    delay = kMaxDelay;
  }
  ZTThreading::MutexHold hold(ZTThreading::LOCK_GET_SOUND);
  Voice *v = NewVoice();
  if (!v) return 0;
  v->sound = sound;
  v->volume = Clamp(volume, 0, 1, 0);
  v->pan = Clamp(pan, -1, 1, 0);
  v->pitch = Clamp(pitch, 0.25f, 1.5f, 1);
  v->looping = looping != 0;
  const uint32_t id = v->play_id;
  if (delay > 0) {
    v->start_time = g_clock() + int64_t(std::lround(double(delay) * 1000.0));
    return id;
  }
  if (!StartVoice(*v)) {
    RemoveVoice(v);
    return 0;
  }
  return id;
}

uint32_t PlaySound(zt_sound_t *sound, float volume, float pan, float pitch) {
  return PlaySoundDelayed(sound, volume, pan, pitch, 0, 0);
}

// A waiting or sliding voice counts as playing; a voice the back end has finished is removed here,
// so its play id is unknown from then on.
int IsPlaying(uint32_t play_id) {
  if (g_disabled) return 0;
  Voice *v = FindVoice(play_id);
  if (!v) return 0;
  if (!v->started || v->slide.active) return 1;
  if (g_backend->IsPlaying(v->channel)) return 1;
  RemoveVoice(v);
  return 0;
}

// The sound is read before IsPlaying, which may remove the voice.
zt_sound_t *GetPlayingSound(uint32_t play_id) {
  Voice *v = FindVoice(play_id);
  zt_sound_t *sound = v ? v->sound : nullptr;
  return IsPlaying(play_id) ? sound : nullptr;
}

// Like the other setters below, a started voice passes the value on to the back end, and a waiting
// one only stores it for StartVoice.
void SetPitch(uint32_t play_id, float pitch) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v) return;
  v->pitch = Clamp(pitch, 0.25f, 1.5f, 1);
  if (v->started) g_backend->SetPitch(v->channel, v->pitch);
}

// A voice still waiting for its delay keeps the value and starts with it.
void SetLooping(uint32_t play_id, int looping) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v || v->looping == (looping != 0)) return;
  v->looping = looping != 0;
  if (v->started) g_backend->SetLooping(v->channel, v->looping);
}

void SetPan(uint32_t play_id, float pan) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v) return;
  v->pan = Clamp(pan, -1, 1, 0);
  if (v->started) g_backend->SetPan(v->channel, v->pan);
}

void SetPaused(uint32_t play_id, int paused) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v || v->paused == (paused != 0)) return;
  v->paused = paused != 0;
  if (v->started) g_backend->SetPaused(v->channel, v->paused);
}

void SetVolume(uint32_t play_id, float volume) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v) return;
  volume = SnapVolume(volume);
  // Changes under 0.0001 are ignored. An active slide sets the volume again on the next
  // UpdateVoices.
  if (std::fabs(volume - v->volume) < 0.0001f) return;
  v->volume = volume;
  if (v->started) g_backend->SetVolume(v->channel, volume);
}

// Snapped like voice volumes and sent only on change.
void SetMasterVolume(float volume) {
  if (g_disabled) return;
  volume = SnapVolume(volume);
  if (volume == g_master_volume) return;
  g_master_volume = volume;
  g_backend->SetMasterVolume(volume);
}

void StopSound(uint32_t play_id) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v) return;
  if (v->started) g_backend->Stop(v->channel);
  RemoveVoice(v);
}

// A voice still waiting is dropped at once; a started one slides from its volume to 0 and is
// stopped when the slide ends.
void StopSoundWithFade(uint32_t play_id, float time) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v) return;
  if (!v->started) {
    RemoveVoice(v);
    return;
  }
  v->slide = Slide{0, Seconds(time), v->volume, 0, true, true};
}

// A target below 0.0001 fades out and stops. The call is ignored when the target equals the
// current volume or a fade to stop is under way; a waiting voice takes the target at once.
void SlideVolume(uint32_t play_id, float target, float time) {
  Voice *v = g_disabled ? nullptr : FindVoice(play_id);
  if (!v) return;
  if (!(target >= 0.0001f)) {  // NaN fades out as well
    StopSoundWithFade(play_id, time);
    return;
  }
  target = SnapVolume(target);
  if (std::fabs(target - v->volume) < 0.0001f || (v->slide.active && v->slide.stop_at_end)) return;
  if (v->started)
    v->slide = Slide{0, Seconds(time), v->volume, target, false, true};
  else
    v->volume = target;
}

// Walks the voices once; a removed voice's place is taken by the last one,
// which is then updated in the same walk.
void UpdateVoices(int64_t now, int64_t frame_ms) {
  const float dt = float(frame_ms) * 0.001f;
  for (int i = 0; i < g_voice_count;) {
    Voice &v = g_voices[i];
    bool remove = false;
    // A paused waiting voice has its start pushed back by the frame, so the pause does not use up
    // its delay.
    if (!v.started) {
      if (v.paused)
        v.start_time += frame_ms;
      else if (now >= v.start_time && !StartVoice(v))
        remove = true;
    } else if (v.slide.active) {
      Slide &s = v.slide;
      s.elapsed += dt;
      if (s.elapsed >= s.duration) {
        v.volume = s.target;
        s.active = false;
        if (s.stop_at_end) {
          g_backend->Stop(v.channel);
          remove = true;
        } else {
          g_backend->SetVolume(v.channel, v.volume);
        }
      } else {
        // For example start 1, target 0.2, duration 2 and elapsed 0.5 give f 0.25 and volume 0.8.
        const float f = Clamp(s.elapsed / s.duration, 0, 1, 1);
        v.volume = s.start + (s.target - s.start) * f;
        g_backend->SetVolume(v.channel, v.volume);
      }
    }
    if (remove)
      RemoveVoiceAt(i);
    else
      ++i;
  }
}

// ---- music ----------------------------------------------------------------

zt_sound_t *GetMusic() {
  // A queued track counts as the music; a track fading out to stop does not.
  if (g_disabled) return nullptr;
  if (g_music.next) return g_music.next;
  return g_music.fading_out_to_stop ? nullptr : g_music.current;
}

void StartMusicSlide(float target, float time) {
  g_music.slide = Slide{0, Seconds(time), g_music.volume, target, false, true};
}

// With a track queued, only its starting volume changes. A slide starts when the change is at
// least 0.01 or either end is 0, so 0.5 to 0.505 is ignored.
void SlideMusicTo(float target, float time) {
  target = SnapVolume(target);
  if (g_music.next) {
    g_music.next_volume = target;
    return;
  }
  // A track fading out to stop stays stopped.
  if (g_music.fading_out_to_stop) return;
  if (std::fabs(target - g_music.volume) >= 0.01f || target == 0 || g_music.volume == 0) StartMusicSlide(target, time);
}

void SlideMusicVolume(float target, float time) {
  if (g_disabled) return;
  if (ZTLog::IsDeveloperMode()) {
    if (time > 10)
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Audio_SlideMusicVolume: slide_time is suspiciously high (%g)",
                              double(time));
    if (!(target >= 0 && target <= 1))
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Audio_SlideMusicVolume: target_volume is out of range 0..1 (%g)",
                              double(target));
  }
  SlideMusicTo(target, time);
}

// The fade aims a little below 0; the clamp in UpdateMusic holds the volume at 0, and when the
// slide ends UpdateMusic stops the track.
void StopMusic(float time) {
  if (g_disabled || !g_music.playing) return;
  g_music.playing = false;
  if (ZTLog::IsDeveloperMode() && time > 7)
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Audio_StopMusic: fade_out_time is suspiciously high (%g)",
                            double(time));
  g_music.next = nullptr;
  if (g_music.current && !g_music.fading_out_to_stop) {
    StartMusicSlide(-0.01f, time);
    g_music.fading_out_to_stop = true;
  }
}

// Asking for the track already playing or queued only slides to the new volume over one second.
// Otherwise a playing track is stopped with a one-second fade and the new one is queued for
// UpdateMusic. A placeholder stops the music but queues nothing.
void PlayMusic(zt_sound_t *sound, float volume, float fade_in_time) {
  if (g_disabled || !sound || !sound->has_name) return;
  if (ZTLog::IsDeveloperMode()) {
    if (fade_in_time > 10)
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Audio_PlayMusic: fade_in_time is suspiciously high (%g)",
                              double(fade_in_time));
    if (!(volume >= 0 && volume <= 1))
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "ZT_Audio_PlayMusic: volume is out of range 0..1 (%g)", double(volume));
  }
  volume = Clamp(volume, 0, 1, 0);
  fade_in_time = Seconds(fade_in_time);
  if (g_music.playing && sound == GetMusic()) {
    SlideMusicTo(volume, 1.0f);
    return;
  }
  if (g_music.playing) StopMusic(1.0f);
  // A silent start has no fade-in.
  if (volume < 0.000001f) fade_in_time = 0;
  if (IsPlaceholder(sound)) return;
  g_music.next = sound;
  g_music.next_volume = SnapVolume(volume);
  g_music.next_fade_in = fade_in_time;
  // Starts the one-second fade-out of a current track that is not already fading.
  if (g_music.current && !g_music.fading_out_to_stop) {
    StartMusicSlide(-0.01f, 1.0f);
    g_music.fading_out_to_stop = true;
  }
  g_music.playing = true;
}

void SetMusicPaused(int paused) {
  if (g_disabled || g_music.paused == (paused != 0)) return;
  g_music.paused = paused != 0;
  g_backend->SetMusicPaused(g_music.paused);
}

void SendMusicVolume() {
  if (g_music.volume == g_music.sent_volume) return;
  g_music.sent_volume = g_music.volume;
  g_backend->SetMusicVolume(g_music.volume);
}

// A paused track freezes its slide. A zero duration gives f = 1 at once. When a fade to stop ends,
// the back end stops the music and `current` is cleared, so a queued track starts within the same
// call, fading in from 0 or jumping to its volume.
void UpdateMusic(float dt) {
  Music &m = g_music;
  if (!m.paused && m.slide.active) {
    m.slide.elapsed += dt;
    const float f = m.slide.duration > 0 ? Clamp(m.slide.elapsed / m.slide.duration, 0, 1, 1) : 1.0f;
    m.volume = Clamp((1 - f) * m.slide.start + f * m.slide.target, 0, 1, 0);
    if (m.slide.elapsed >= m.slide.duration) {
      m.slide.active = false;
      if (m.fading_out_to_stop) {
        g_backend->StopMusic();
        m.current = nullptr;
      }
    }
  }
  if (m.current) {
    SendMusicVolume();
    return;
  }
  if (!m.next) return;
  zt_sound_t *next = m.next;
  m.next = nullptr;
  if (m.next_fade_in > 0) {
    m.volume = 0;
    m.slide = Slide{0, m.next_fade_in, 0, m.next_volume, false, true};
  } else {
    m.volume = m.next_volume;
    m.slide.active = false;
  }
  // PlayMusic already receives this volume, so the SendMusicVolume below sends nothing new.
  m.sent_volume = m.volume;
  // An unloaded track still becomes current, but the back end is not asked to play it.
  if (next->loaded) g_backend->PlayMusic(next->data, m.volume);
  m.current = next;
  m.fading_out_to_stop = false;
  SendMusicVolume();
}

// A use count of 1 means only g_released holds the data.
void FreeReleased() {
  std::erase_if(g_released, [](const SoundDataPtr &data) { return data.use_count() == 1; });
}

// The back end and master volume are left as they are.
void ResetTables() {
  for (int i = 0; i < g_sound_count; ++i) g_sounds[i] = zt_sound_t{};
  g_sound_count = 0;
  for (Voice &v : g_voices) v = Voice{};
  g_voice_count = 0;
  g_music = Music{};
  g_released.clear();
  g_last_frame_ms = -1;
}

// A null back end installs the silent one, yet sounds are still treated as running. The master
// volume is sent again to the new back end.
void UseBackend(std::unique_ptr<SoundImplementation> backend) {
  g_owned = std::move(backend);
  g_backend = g_owned ? g_owned.get() : &g_silent;
  g_running = true;
  for (Voice &v : g_voices) v = Voice{};  // the channel table starts empty
  g_voice_count = 0;
  g_backend->SetMasterVolume(g_master_volume);
}

}  // namespace

// One static table; every call returns the same address.
const zt_audio_api_t *AudioApi() {
  static const zt_audio_api_t table = {
      .GetPlayingSound = GetPlayingSound,
      .GetMusic = GetMusic,
      .GetSound = GetSound,
      .GetSoundWithCacheMode = GetSoundWithCacheMode,
      .AddSoundReferences = AddSoundReferences,
      .IsSoundLoaded = IsSoundLoaded,
      .IsPlaying = IsPlaying,
      .LoadSound = LoadSound,
      .PlayMusic = PlayMusic,
      .PlaySound = PlaySound,
      .PlaySoundDelayed = PlaySoundDelayed,
      .ReleaseSound = ReleaseSound,
      .SetPitch = SetPitch,
      .SetLooping = SetLooping,
      .SetPan = SetPan,
      .SetPaused = SetPaused,
      .SetVolume = SetVolume,
      .SetMasterVolume = SetMasterVolume,
      .SetMusicPaused = SetMusicPaused,
      .SlideVolume = SlideVolume,
      .SlideMusicVolume = SlideMusicVolume,
      .SoundExists = SoundExists,
      .StopSound = StopSound,
      .StopSoundWithFade = StopSoundWithFade,
      .StopMusic = StopMusic,
  };
  return &table;
}

// The device warm-up is ended on every path before the chosen back end is installed. A back end
// the chooser reports as initialised is not initialised again, and one that fails to initialise
// gives way to the silent one.
void StartSound() {
  ResetTables();
  g_master_volume = 1.0f;
  g_disabled = ZTDiagnostics::FeatureEnabled("NO_SOUND");
  std::unique_ptr<SoundImplementation> chosen;
  if (g_disabled) {
    ZT_LOG(ZT_LOG_SYSTEM, "Sounds disabled. Null Sound Implementation used.");
  } else {
    bool initialised = false;
    AwaitDeviceWarmUp();
    chosen = ChooseSoundImplementation(ZTDiagnostics::FeatureEnabled("FORCE_ALT_SOUND_IMP"), g_xaudio2_factory,
                                       g_alternative_factory, &initialised);
    if (chosen && (initialised || chosen->Initialize())) {
      ZT_LOG(ZT_LOG_SYSTEM, "Sound Implementation initialized.");
    } else {
      chosen.reset();
      ZT_LOG(ZT_LOG_WARNING, "No Sound Implementation available. Null Sound Implementation used.");
    }
  }
  EndDeviceWarmUp();  // the back end holds its own COM apartment by now
  UseBackend(std::move(chosen));
}

// Starts the warm-up early; StartSound or AbandonSoundPreparation ends it.
void PrepareSound() {
  if (!ZTDiagnostics::FeatureEnabled("NO_SOUND"))
    BeginDeviceWarmUp(ZTDiagnostics::FeatureEnabled("FORCE_ALT_SOUND_IMP"));
}

void AbandonSoundPreparation() { EndDeviceWarmUp(); }

// Installs the given back end directly, without warm-up or factory choice.
void StartSoundWith(std::unique_ptr<SoundImplementation> backend) {
  ResetTables();
  g_master_volume = 1.0f;
  g_disabled = ZTDiagnostics::FeatureEnabled("NO_SOUND");
  UseBackend(std::move(backend));
}

// Music stops before Shutdown, and the tables are cleared while the owned back end still exists.
void StopSound() {
  if (g_music.current) g_backend->StopMusic();
  g_backend->Shutdown();
  ResetTables();  // drops the engine's holds before the back end goes
  g_owned.reset();
  g_backend = &g_silent;
  g_running = false;
}

// The back end gets its frame update even when disabled. A clock running backwards gives a step of
// 0. Voices advance only when time has passed, while music runs even at 0 so a queued track can
// start.
void UpdateAudio() {
  g_backend->FrameUpdate();
  const int64_t now = g_clock();
  int64_t frame_ms = g_last_frame_ms < 0 ? 0 : now - g_last_frame_ms;
  if (frame_ms < 0) frame_ms = 0;
  g_last_frame_ms = now;
  if (g_disabled) return;
  if (frame_ms > 0) UpdateVoices(now, frame_ms);
  UpdateMusic(float(frame_ms) * 0.001f);
  FreeReleased();
}

void EndAudioFrame() { g_backend->FrameEnd(); }
void SetSuspended(bool suspended) { g_backend->SetSuspended(suspended); }
// Only an owned back end is told; the silent one never is.
void WindowChanged(void *window) {
  if (window == MainWindow()) return;
  SetMainWindow(window);
  if (g_owned) g_backend->WindowChanged(window);
}

void SetImplementationFactories(ImplementationFactory xaudio2, ImplementationFactory alternative) {
  g_xaudio2_factory = xaudio2;
  g_alternative_factory = alternative;
}
// Null restores the engine clock.
void SetClock(int64_t (*milliseconds)()) { g_clock = milliseconds ? milliseconds : EngineMilliseconds; }

int VoiceCount() { return g_voice_count; }
int SoundRecordCount() { return g_sound_count; }
int ReferenceCount(const zt_sound_t *sound) { return sound ? sound->reference_count : 0; }
// -1 when no voice has this play id.
float VoiceVolume(uint32_t play_id) {
  const Voice *v = FindVoice(play_id);
  return v ? v->volume : -1.0f;
}
float MusicVolume() { return g_music.volume; }
int ReleasedDataCount() { return int(g_released.size()); }

// Holds the sound lock while copying; free slots are skipped.
std::vector<SoundListing> ListSounds() {
  ZTThreading::MutexHold hold(ZTThreading::LOCK_GET_SOUND);
  std::vector<SoundListing> list;
  for (int i = 0; i < g_sound_count; ++i) {
    const zt_sound_t &s = g_sounds[i];
    if (!s.has_name) continue;
    SoundListing l;
    l.index = s.index;
    l.name = s.name;
    l.reference_count = s.reference_count;
    l.loaded = s.loaded && s.data;
    if (s.data) {
      l.bytes = int64_t(s.data->data.size());
      // Compressed or back-end-handled data is decoded while it plays.
      l.streamed = s.data->kind != kSoundDecoded;
    }
    l.source = s.source;
    l.source_size = s.source_size;
    l.source_time = s.source_time;
    list.push_back(std::move(l));
  }
  return list;
}

// Only a loaded record whose source path is known is re-read, from that same path. The cache mode
// and reference count are left as they are.
bool ReloadSound(const std::string &name) {
  if (g_disabled || !g_running) return false;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_GET_SOUND);
  zt_sound_t *s = Find(name.c_str());
  if (!s || !s->loaded || s->source.empty()) return false;
  // Read into a scratch record: on failure the loaded data stays untouched.
  zt_sound_t fresh;
  fresh.name = s->name;
  if (!ReadInto(fresh, s->source)) return false;
  Unload(*s);  // voices still playing the old data keep it until they end
  s->data = std::move(fresh.data);
  s->loaded = true;
  s->source_size = fresh.source_size;
  s->source_time = fresh.source_time;
  return true;
}

// The size of the whole fixed array, however many records are in use.
size_t SoundTableBytes() { return sizeof g_sounds; }

}  // namespace ZTAudio
