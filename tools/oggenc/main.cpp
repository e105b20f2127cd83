// zt-oggenc: writes an exact-length Ogg Vorbis file of sine tones.
//   zt-oggenc OUT.ogg RATE CHANNELS SECONDS:FREQUENCY [SECONDS:FREQUENCY ...]
// A frequency of 0 is silence. Used by the end-to-end sound tests.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ogg_writer.h"

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: zt-oggenc OUT.ogg RATE CHANNELS SECONDS:FREQUENCY...\n");
    return 2;
  }
  const int rate = atoi(argv[2]), channels = atoi(argv[3]);
  std::vector<ZTTools::ToneStep> steps;
  for (int i = 4; i < argc; ++i) {
    ZTTools::ToneStep step{};
    if (sscanf(argv[i], "%lf:%lf", &step.seconds, &step.frequency) != 2) {
      fprintf(stderr, "zt-oggenc: bad step '%s'\n", argv[i]);
      return 2;
    }
    steps.push_back(step);
  }
  const std::vector<int16_t> pcm = ZTTools::ToneSteps(steps, channels, rate);
  const std::vector<uint8_t> ogg = ZTTools::EncodeOggVorbis(pcm.data(), int64_t(pcm.size()) / channels, channels, rate);
  FILE *out = ogg.empty() ? nullptr : fopen(argv[1], "wb");
  if (!out || fwrite(ogg.data(), 1, ogg.size(), out) != ogg.size() || fclose(out) != 0) {
    fprintf(stderr, "zt-oggenc: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
