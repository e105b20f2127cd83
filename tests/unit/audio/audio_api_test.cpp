// The audio API over a recording back end and a test clock: reference
// counts, the voice table, delays, slides, music hand-overs, file choice and
// the choice of back end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/audio_api.h"
#include "audio_test_support.h"
#include "fs_fixture.h"

namespace {

using ZTTest::RecordingBackend;

// Milliseconds of the test clock; StartAudio resets it to 1000 and only Frame moves it, so a 0.5 s
// delay is exactly Frame(500) away.
int64_t g_now = 1000;
int64_t TestClock() { return g_now; }

// Each test gets a fresh file system, a started audio system over a RecordingBackend and five
// sound files: hit as a mono WAV and an Ogg, beep and both music tracks as WAVs of 400 data bytes.
class AudioApiTest : public ZTTest::FileSystemFixture {
 public:
  using FileSystemFixture::WriteDiskBytes;

 protected:
  void SetUp() override {
    FileSystemFixture::SetUp();
    StartAudio();
    WriteDiskBytes("res/sfx/hit.wav",
                   ZTTest::WavBytes(ZTTest::WavHeader{.channels = 1, .byte_rate = 88200, .size = 800}, 800));
    WriteDiskBytes("res/sfx/hit.ogg", ZTTest::OggTone(2000));
    WriteDiskBytes("res/sfx/beep.wav", ZTTest::WavBytes(ZTTest::WavHeader{.size = 400}, 400));
    WriteDiskBytes("res/music/a.wav", ZTTest::WavBytes(ZTTest::WavHeader{.size = 400}, 400));
    WriteDiskBytes("res/music/b.wav", ZTTest::WavBytes(ZTTest::WavHeader{.size = 400}, 400));
  }
  void TearDown() override {
    ZTAudio::StopSound();
    ZTAudio::SetClock(nullptr);
    FileSystemFixture::TearDown();
  }
  void StartAudio() {
    auto backend = std::make_unique<RecordingBackend>();
    // b stays a non-owning view of the back end after ownership moves to the audio system; tests
    // read its recorded calls through it.
    b = backend.get();
    // g_now returns to 1000 for each test because the first update takes its origin from it.
    g_now = 1000;
    ZTAudio::SetClock(TestClock);
    ZTAudio::StartSoundWith(std::move(backend));
    ZTAudio::UpdateAudio();  // the first frame sets the clock's origin
  }
  // Moves the clock on by the given milliseconds and runs one update, the only way time passes for
  // voices, slides and music.
  void Frame(int milliseconds) {
    g_now += milliseconds;
    ZTAudio::UpdateAudio();
  }
  const zt_audio_api_t *api = ZTAudio::AudioApi();
  RecordingBackend *b = nullptr;
};

// GetSound counts only on first load, so the second GetSound adds nothing, while each LoadSound
// adds one: 1 + 2 = 3. Three releases reach 0, hibernate the sound and hand its data to the back
// end once.
TEST_F(AudioApiTest, ReferenceCounting) {
  zt_sound_t *s = api->GetSound("res://sfx/beep");
  ASSERT_TRUE(s);
  EXPECT_EQ(api->GetSound("res://sfx/beep"), s);
  EXPECT_EQ(ZTAudio::ReferenceCount(s), 1);  // GetSound counts once
  EXPECT_EQ(api->LoadSound("res://sfx/beep"), s);
  api->LoadSound("res://sfx/beep");
  EXPECT_EQ(ZTAudio::ReferenceCount(s), 3);
  EXPECT_TRUE(api->IsSoundLoaded(s));

  for (int i = 0; i < 3; ++i) api->ReleaseSound(s);
  EXPECT_EQ(ZTAudio::ReferenceCount(s), 0);
  EXPECT_FALSE(api->IsSoundLoaded(s));
  EXPECT_TRUE(Reported("Hibernating sound 'res://sfx/beep'.."));
  EXPECT_TRUE(Reported("Releasing sound 'res://sfx/beep' too many times"));
  EXPECT_EQ(b->Named("release").size(), 1u);
  // Getting it again loads it again and counts it again.
  EXPECT_EQ(api->GetSound("res://sfx/beep"), s);
  EXPECT_TRUE(api->IsSoundLoaded(s));
  EXPECT_EQ(ZTAudio::ReferenceCount(s), 1);

  // Two releases from 1 would go below zero; the count is reported and held at 0.
  api->ReleaseSound(s);
  api->ReleaseSound(s);
  EXPECT_TRUE(Reported("Sound 'res://sfx/beep' reference count less than zero."));
  EXPECT_EQ(ZTAudio::ReferenceCount(s), 0);

  // Registered without loading: count 0; look-up creates nothing.
  zt_sound_t *later = api->GetSoundWithCacheMode("res://sfx/hit", ZT_SOUND_CACHE_NOTHING);
  EXPECT_EQ(ZTAudio::ReferenceCount(later), 0);
  EXPECT_FALSE(api->IsSoundLoaded(later));
  EXPECT_EQ(api->GetSoundWithCacheMode("res://sfx/none", ZT_SOUND_CACHE_LOOK_UP), nullptr);
  // Adding references to an unloaded sound loads it, the count going from 0 to 2.
  api->AddSoundReferences(later, 2);
  EXPECT_TRUE(api->IsSoundLoaded(later));
  EXPECT_EQ(ZTAudio::ReferenceCount(later), 2);

  // Placeholders never load or count.
  zt_sound_t *none = api->LoadSound("!NONE");
  api->LoadSound("!NONE");
  api->ReleaseSound(none);
  // Two loads and a release leave the placeholder at 1, and playing it gives id 0.
  EXPECT_EQ(ZTAudio::ReferenceCount(none), 1);
  EXPECT_EQ(api->PlaySound(none, 1, 0, 1), 0u);
}

// 5000 loads stop at the cap of 4096, with a report.
TEST_F(AudioApiTest, ReferenceCapAndTableLimits) {
  zt_sound_t *s = nullptr;
  for (int i = 0; i < 5000; ++i) s = api->LoadSound("res://sfx/beep");
  EXPECT_EQ(ZTAudio::ReferenceCount(s), 4096);
  EXPECT_TRUE(Reported("Sound 'res://sfx/beep' reference count suspiciously high: capping at 4096."));

  // With beep already registered, n1 to n2047 each take a slot and n2048 finds none.
  for (int i = 1; i < 2048; ++i)
    ASSERT_TRUE(api->GetSoundWithCacheMode(("n" + std::to_string(i)).c_str(), ZT_SOUND_CACHE_NOTHING)) << i;
  EXPECT_EQ(api->GetSoundWithCacheMode("n2048", ZT_SOUND_CACHE_NOTHING), nullptr);
  EXPECT_TRUE(Reported(" ! Zenta out of free sounds."));

  // A null name is refused by both GetSound and LoadSound, each with its own report.
  EXPECT_EQ(api->GetSound(nullptr), nullptr);
  EXPECT_TRUE(Reported("ZT_Audio_GetSoundWithCacheMode called with null parameter."));
  EXPECT_EQ(api->LoadSound(nullptr), nullptr);
  EXPECT_TRUE(Reported("ZT_Audio_LoadSound called with null parameter."));
}

TEST_F(AudioApiTest, FileChoice) {
  zt_sound_t *hit = api->GetSound("res://sfx/hit");  // .ogg before .wav
  ASSERT_TRUE(api->IsSoundLoaded(hit));
  ASSERT_TRUE(api->PlaySound(hit, 1, 0, 1));
  EXPECT_EQ(b->held.back()->channels, 2);  // the stereo Ogg, not the mono WAV
  // 2000 * 4 bytes come from the Ogg tone, not the WAV's 800 bytes.
  EXPECT_EQ(b->held.back()->size, 2000 * 4);

  struct Case {
    const char *name;
    int exists;
  } cases[] = {{"res://sfx/hit", 1},  {"res://sfx/hit.wav", 1}, {"res://sfx/hit.mp3", 0},
               {"res://sfx/beep", 1}, {"res://sfx/none", 0},    {nullptr, 0}};
  // An explicit .wav name exists; .mp3 has no file here, and null gives 0, as does a name with no
  // file in any format.
  for (const Case &c : cases) EXPECT_EQ(api->SoundExists(c.name), c.exists) << (c.name ? c.name : "null");

  // An ".mp3" file is found and accepted, with no data to play.
  WriteDisk("res/sfx/tune.mp3", "ID3");
  zt_sound_t *mp3 = api->GetSound("res://sfx/tune.mp3");
  EXPECT_TRUE(api->IsSoundLoaded(mp3));
  EXPECT_TRUE(Reported("Sound name 'res://sfx/tune.mp3' has file extension."));
}

TEST_F(AudioApiTest, MissingFileOffersTryAgain) {
  // The first answer writes the file, as a developer would, then asks again.
  static AudioApiTest *self;
  self = this;
  ZTPopup::SetMessageBoxFunction([](const ZTPopup::MessageBoxRequest &request) {
    ZTTest::ScriptedBoxes::shown.push_back(request);
    if (ZTTest::ScriptedBoxes::shown.size() > 1) return ZTPopup::Answer::Continue;
    self->WriteDiskBytes("res/snd/late.wav", ZTTest::WavBytes(ZTTest::WavHeader{.size = 40}, 40));
    return ZTPopup::Answer::TryAgain;
  });
  // The first box writes late.wav and answers Try again, so the same call loads it after one box.
  zt_sound_t *late = api->GetSound("res://snd/late");
  ASSERT_EQ(ZTTest::ScriptedBoxes::shown.size(), 1u);
  EXPECT_EQ(ZTTest::ScriptedBoxes::shown[0].text, "Failed to load sound 'res://snd/late'.");
  EXPECT_TRUE(api->IsSoundLoaded(late));

  // The second box, for never, answers Continue: the sound stays unloaded and plays as id 0.
  zt_sound_t *never = api->GetSound("res://snd/never");
  EXPECT_EQ(ZTTest::ScriptedBoxes::shown.size(), 2u);
  EXPECT_FALSE(api->IsSoundLoaded(never));
  EXPECT_EQ(api->PlaySound(never, 1, 0, 1), 0u);
}

TEST_F(AudioApiTest, PlayClampsAndRefusals) {
  zt_sound_t *s = api->GetSound("res://sfx/beep");
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Volume is kept to 0..1, pan to -1..1 and pitch to 0.25..1.5; NaN gives silence, centre pan and
  // pitch 1, and infinities take the nearest bound.
  struct Case {
    float volume, pan, pitch;
    float want_volume, want_pan, want_pitch;
  } cases[] = {
      {0.5f, 0.25f, 1.2f, 0.5f, 0.25f, 1.2f},
      {2, -3, 3, 1, -1, 1.5f},
      {-1, 3, 0.1f, 0, 1, 0.25f},
      {nan, nan, nan, 0, 0, 1},
      {inf, -inf, inf, 1, -1, 1.5f},
  };
  for (const Case &c : cases) {
    ASSERT_NE(api->PlaySound(s, c.volume, c.pan, c.pitch), 0u);
    EXPECT_EQ(b->last_volume, c.want_volume);
    EXPECT_EQ(b->last_pan, c.want_pan);
    EXPECT_EQ(b->last_pitch, c.want_pitch);
  }
  // A back end that refuses to play leaves the voice table as it was and gives id 0.
  b->refuse_play = true;
  const int before = ZTAudio::VoiceCount();
  EXPECT_EQ(api->PlaySound(s, 1, 0, 1), 0u);
  EXPECT_EQ(ZTAudio::VoiceCount(), before);
  EXPECT_EQ(api->PlaySound(nullptr, 1, 0, 1), 0u);
}

TEST_F(AudioApiTest, VoiceCapDropsFinishedVoices) {
  zt_sound_t *s = api->GetSound("res://sfx/beep");
  uint32_t first = 0, previous = 0;
  // Ids rise by one per play; previous ends as the 256th id.
  for (int i = 0; i < 256; ++i) {
    const uint32_t id = api->PlaySound(s, 1, 0, 1);
    ASSERT_NE(id, 0u);
    if (previous) {
      EXPECT_EQ(id, previous + 1);
    }
    previous = id;
    if (!first) first = id;
  }
  EXPECT_EQ(api->PlaySound(s, 1, 0, 1), 0u);  // 256 voices, all playing
  b->finished.push_back(1);                   // the first back-end voice ends by itself
  EXPECT_NE(api->PlaySound(s, 1, 0, 1), 0u);
  // The finished voice's slot is reused, so the count stays at 256, the first id no longer plays
  // and the newest still maps to s.
  EXPECT_EQ(ZTAudio::VoiceCount(), 256);
  EXPECT_FALSE(api->IsPlaying(first));
  EXPECT_EQ(api->GetPlayingSound(previous), s);
}

TEST_F(AudioApiTest, DelaysInMilliseconds) {
  zt_sound_t *s = api->GetSound("res://sfx/beep");
  // The last argument is the delay in seconds: 0.5 s for id, 0.1 s for the other two.
  const uint32_t id = api->PlaySoundDelayed(s, 1, 0, 1, 1, 0.5f);
  const uint32_t paused = api->PlaySoundDelayed(s, 1, 0, 1, 0, 0.1f);
  const uint32_t cancelled = api->PlaySoundDelayed(s, 1, 0, 1, 0, 0.1f);
  api->SetPaused(paused, 1);
  api->SetLooping(id, 0);  // stored while waiting, used at the start
  api->SetLooping(id, 1);
  // A voice that has not started is removed at once, even with a one-second fade.
  api->StopSoundWithFade(cancelled, 1);
  EXPECT_FALSE(api->IsPlaying(cancelled));
  EXPECT_TRUE(api->IsPlaying(id));  // waiting counts as playing
  // After 499 ms nothing plays; the 500th ms starts id.
  Frame(499);
  EXPECT_TRUE(b->Named("play").empty());
  Frame(1);
  ASSERT_EQ(b->Named("play").size(), 1u);
  EXPECT_EQ(b->Named("looping").size(), 1u);  // base PlayLooping: looping on the new voice

  // The paused voice's start moved on with every frame; unpaused, it starts
  // 100 ms later, paused no more.
  api->SetPaused(paused, 0);
  // Paused through the 500 ms, the voice still needs its whole 100 ms once unpaused.
  Frame(99);
  EXPECT_EQ(b->Named("play").size(), 1u);
  Frame(1);
  EXPECT_EQ(b->Named("play").size(), 2u);
  EXPECT_TRUE(b->Named("paused").empty());

  // Too long a delay warns and is cut to 15 s.
  const uint32_t late = api->PlaySoundDelayed(s, 1, 0, 1, 0, 20);
  EXPECT_TRUE(Reported("Trying to play sound 'res://sfx/beep' with too long delay 20.0s (warning triggers at 15s)"));
  // 15 s is 15000 ms: 14999 starts nothing and the last millisecond starts it.
  Frame(14999);
  EXPECT_EQ(b->Named("play").size(), 2u);
  Frame(1);
  EXPECT_EQ(b->Named("play").size(), 3u);
  EXPECT_TRUE(api->IsPlaying(late));
  // No frame runs here, so the fourth play comes from the call itself.
  EXPECT_NE(api->PlaySoundDelayed(s, 1, 0, 1, 0, std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(b->Named("play").size(), 4u);  // NaN delay: now
}

TEST_F(AudioApiTest, SlidesAndTheWalkAfterARemoval) {
  zt_sound_t *s = api->GetSound("res://sfx/beep");
  // Volumes start at 1; a fades over 0.05 s and ends within the first 100 ms frame.
  const uint32_t a = api->PlaySound(s, 1, 0, 1), mid = api->PlaySound(s, 1, 0, 1), c = api->PlaySound(s, 1, 0, 1);
  api->StopSoundWithFade(a, 0.05f);
  // c slides from 1 to 0.5 over 1 s: 1 - 0.5 * 0.1 = 0.95 after 100 ms and 1 - 0.5 * 0.25 = 0.875
  // after 250 ms.
  api->SlideVolume(c, 0.5f, 1.0f);
  api->SlideVolume(c, 0.5f, 1.0f);  // the same target again changes nothing
  Frame(100);
  // a was removed first and c took its place: c still moved this frame.
  EXPECT_FALSE(api->IsPlaying(a));
  EXPECT_NEAR(ZTAudio::VoiceVolume(c), 0.95f, 1e-5);
  Frame(150);
  EXPECT_NEAR(ZTAudio::VoiceVolume(c), 0.875f, 1e-5);
  EXPECT_NEAR(b->Named("volume").back().value, 0.875f, 1e-5);
  // By 1050 ms the slide is over and holds at exactly 0.5; mid was never touched, and a's fade
  // made the one back-end stop.
  Frame(800);
  EXPECT_EQ(ZTAudio::VoiceVolume(c), 0.5f);
  EXPECT_EQ(ZTAudio::VoiceVolume(mid), 1.0f);
  EXPECT_EQ(b->Named("stop").size(), 1u);

  // A slide to nothing is a fade out that ends the voice.
  api->SlideVolume(c, 0, 0.2f);
  // Sliding to 0 over 0.2 s: still playing at 100 ms, gone at 200 ms.
  Frame(100);
  EXPECT_TRUE(api->IsPlaying(c));
  Frame(100);
  EXPECT_FALSE(api->IsPlaying(c));

  // Volume snapping and the change threshold.
  api->SetVolume(mid, 0.9995f);
  EXPECT_EQ(ZTAudio::VoiceVolume(mid), 1.0f);
  api->SetVolume(mid, 0.0005f);
  EXPECT_EQ(ZTAudio::VoiceVolume(mid), 0.0f);
  api->SetPitch(mid, 3);
  EXPECT_EQ(b->Named("pitch").back().value, 1.5f);
}

TEST_F(AudioApiTest, MusicHandOver) {
  zt_sound_t *a = api->GetSound("res://music/a"), *b_track = api->GetSound("res://music/b");
  // After one 16 ms frame the back end has one music start at volume 1.
  api->PlayMusic(a, 1, 0);
  EXPECT_EQ(api->GetMusic(), a);
  Frame(16);
  ASSERT_EQ(b->Named("play music").size(), 1u);
  EXPECT_EQ(b->Named("play music")[0].value, 1.0f);

  api->PlayMusic(a, 0.5f, 0);  // the same music: only its volume slides
  // The numbers show a one-second slide from 1 to 0.5: 0.75 at 500 ms, 0.5 by 1100 ms, and no
  // stop.
  Frame(500);
  EXPECT_NEAR(ZTAudio::MusicVolume(), 0.75f, 1e-4);
  Frame(600);
  EXPECT_EQ(ZTAudio::MusicVolume(), 0.5f);
  EXPECT_TRUE(b->Named("stop music").empty());

  // A new track waits for the old one to fade out over a second, then rises.
  b->calls.clear();
  // The 0.5 is the new track's rise after the old one fades: 0.5 at 250 ms, full volume at 500 ms.
  api->PlayMusic(b_track, 1, 0.5f);
  EXPECT_EQ(api->GetMusic(), b_track);
  float last = 1;
  // Ten 100 ms frames cover the old track's fade with a volume that never rises; by their end the
  // old track is stopped once and the new one started once at volume 0.
  for (int t = 0; t < 1000; t += 100) {
    Frame(100);
    EXPECT_LE(ZTAudio::MusicVolume(), last);
    last = ZTAudio::MusicVolume();
  }
  ASSERT_EQ(b->Named("stop music").size(), 1u);
  ASSERT_EQ(b->Named("play music").size(), 1u);
  EXPECT_EQ(b->Named("play music")[0].value, 0.0f);
  Frame(250);
  EXPECT_NEAR(ZTAudio::MusicVolume(), 0.5f, 1e-4);
  Frame(250);
  EXPECT_EQ(b->Named("music volume").back().value, 1.0f);

  // Stopping fades to silence and stops; the volume never rises on the way.
  b->calls.clear();
  // GetMusic is null at once, though the fade still runs.
  api->StopMusic(1.0f);
  EXPECT_EQ(api->GetMusic(), nullptr);
  api->SlideMusicVolume(1, 0.1f);  // a track fading out to stop stays stopping
  for (int t = 0; t < 1100; t += 100) Frame(100);
  float previous = 1;
  // Every music volume sent during the 1100 ms is no higher than the one before.
  for (const auto &call : b->Named("music volume")) {
    EXPECT_LE(call.value, previous);
    previous = call.value;
  }
  EXPECT_EQ(b->Named("stop music").size(), 1u);
}

// Data released while a voice plays stays in the released list as long as the back end holds it;
// clearing held lets the next frame free it.
TEST_F(AudioApiTest, ReleasedDataWaitsForTheBackEnd) {
  zt_sound_t *s = api->GetSound("res://sfx/beep");
  api->PlaySound(s, 1, 0, 1);
  api->ReleaseSound(s);
  Frame(10);
  EXPECT_EQ(ZTAudio::ReleasedDataCount(), 1);  // the device still reads it
  b->held.clear();
  Frame(10);
  EXPECT_EQ(ZTAudio::ReleasedDataCount(), 0);
}

TEST_F(AudioApiTest, NoSoundAnswersNothing) {
  ZTAudio::StopSound();
  // The fixture restarts with the NO_SOUND feature, so StartSound picks the null implementation,
  // which gives no sounds, plays nothing, finds no files and answers loaded for null.
  Stop();
  Start(true, 0, "NO_SOUND");
  ZTAudio::StartSound();
  EXPECT_TRUE(Reported("Sounds disabled. Null Sound Implementation used."));
  EXPECT_EQ(api->GetSound("res://sfx/beep"), nullptr);
  EXPECT_EQ(api->PlaySound(nullptr, 1, 0, 1), 0u);
  EXPECT_EQ(api->SoundExists("res://sfx/beep"), 0);
  EXPECT_TRUE(api->IsSoundLoaded(nullptr));
}

// Each case injects both factories, restarts the fixture with its feature string and checks the
// start-up log: a working XAudio2 back end is used, one that fails to initialise falls back and an
// empty alternative ends at the null implementation, and FORCE_ALT_SOUND_IMP goes straight to the
// alternative.
TEST_F(AudioApiTest, BackEndChoice) {
  ZTAudio::StopSound();
  struct Case {
    const char *name;
    std::string features;
    ZTAudio::ImplementationFactory xaudio2, alternative;
    std::vector<std::string> lines;
  } cases[] = {
      {"XAudio2 works",
       "",
       [] { return std::unique_ptr<ZTAudio::SoundImplementation>(new RecordingBackend); },
       nullptr,
       {"Loading Sound Implementation...", "Loaded XAudio2 sound implementation", "Sound Implementation initialized."}},
      {"XAudio2 fails, no alternative",
       "",
       [] {
         // A back end whose initialisation reports failure.
         auto *backend = new RecordingBackend;
         backend->initialise_ok = false;
         return std::unique_ptr<ZTAudio::SoundImplementation>(backend);
       },
       [] { return std::unique_ptr<ZTAudio::SoundImplementation>(); },
       {"Failed to load XAudio2 sound implementation, falling back to alternative implementation...",
        "No Sound Implementation available. Null Sound Implementation used."}},
      {"forced alternative",
       "FORCE_ALT_SOUND_IMP",
       nullptr,
       [] { return std::unique_ptr<ZTAudio::SoundImplementation>(new RecordingBackend); },
       {"Loaded CMIX sound implementation", "Sound Implementation initialized."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    Start(true, 0, c.features);
    ZTAudio::SetImplementationFactories(c.xaudio2, c.alternative);
    ZTAudio::StartSound();
    for (const std::string &line : c.lines) EXPECT_TRUE(Reported(line)) << line;
    ZTAudio::StopSound();
  }
  // The default factories are restored so later tests don't use these lambdas, and sound starts
  // again with no back end before TearDown stops it.
  ZTAudio::SetImplementationFactories(ZTAudio::CreateXAudio2Implementation, ZTAudio::CreateAlternativeImplementation);
  ZTAudio::StartSoundWith(nullptr);
}

}  // namespace

// Hot reload: the new file's data replaces the old only when it reads; a
// voice still playing the old data keeps it.
TEST_F(AudioApiTest, ReloadReplacesDataOnlyWhenTheFileReads) {
  zt_sound_t *beep = api->GetSound("res://sfx/beep");
  ASSERT_TRUE(api->PlaySound(beep, 1, 0, 1));
  // A shared pointer to the data the voice plays, kept past the reloads.
  const ZTAudio::SoundDataPtr playing = b->held.back();
  // The first listed entry is beep, the only sound registered in this test.
  auto listing = [] { return ZTAudio::ListSounds().at(0); };
  EXPECT_EQ(listing().source, "res://sfx/beep.wav");
  EXPECT_EQ(listing().bytes, 400);
  EXPECT_FALSE(listing().streamed);

  // A file that fails to read makes the reload return false and leaves the loaded data at 400
  // bytes.
  WriteDisk("res/sfx/beep.wav", "not a wav file");
  EXPECT_FALSE(ZTAudio::ReloadSound("res://sfx/beep"));
  EXPECT_TRUE(api->IsSoundLoaded(beep));
  EXPECT_EQ(listing().bytes, 400);

  // The 800-byte file replaces the data; source_size counts the whole file, 44 bytes more than the
  // samples.
  WriteDiskBytes("res/sfx/beep.wav", ZTTest::WavBytes(ZTTest::WavHeader{.size = 800}, 800));
  EXPECT_TRUE(ZTAudio::ReloadSound("res://sfx/beep"));
  EXPECT_EQ(listing().bytes, 800);
  EXPECT_EQ(listing().source_size, 844);
  EXPECT_EQ(playing->data.size(), 400u);  // the voice's data is untouched
  // A name never registered can't be reloaded.
  EXPECT_FALSE(ZTAudio::ReloadSound("res://sfx/never_loaded"));
}
