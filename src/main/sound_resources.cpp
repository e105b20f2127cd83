// The sound table joins the developer tools.
#include "audio/audio_api.h"
#include "main/resource_tools.h"

namespace ZTCore {
namespace {

// Each sound listing becomes one record; streamed_music is set only for a sound that is both
// loaded and streamed, and the source size and time form the loaded stamp.
std::vector<ResourceRecord> ListSoundRecords() {
  std::vector<ResourceRecord> records;
  for (const ZTAudio::SoundListing &s : ZTAudio::ListSounds()) {
    ResourceRecord r;
    r.index = s.index;
    r.name = s.name;
    r.reference_count = s.reference_count;
    r.system_bytes = double(s.bytes);
    r.streamed_music = s.loaded && s.streamed;
    r.loaded = s.loaded;
    r.source = s.source;
    r.loaded_stamp = {s.source_size, s.source_time};
    records.push_back(std::move(r));
  }
  return records;
}

double SoundStateBytes() { return double(ZTAudio::SoundTableBytes()); }

}  // namespace

void RegisterSoundResources() {
  // Called by InitializeSound in the services, once sound has started.
  RegisterResourceKind(
      {ResourceSection::Sounds, "sound", ListSoundRecords, nullptr, ZTAudio::ReloadSound, SoundStateBytes});
}

}  // namespace ZTCore
