/*
 * Encodes interleaved 16-bit PCM into an in-memory Ogg Vorbis stream with libvorbis, and builds
 * such PCM from a list of sine tone steps. EncodeOggVorbis first writes the three header packets
 * onto their own pages. It then feeds the audio in chunks of up to 4096 frames, draining blocks
 * into packets and packets into pages after each chunk. A final empty write flushes whatever
 * remains.
 */
#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <cmath>

namespace ZTTools {
namespace {

void Append(std::vector<uint8_t> &out, const ogg_page &page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(const int16_t *pcm, int64_t frames, int channels, int rate, float quality,
                                     int serial) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  // If the encoder cannot be set up for these channels, rate and quality, an empty vector is
  // returned.
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  // Flushing puts the header packets onto pages before any audio packet enters the stream.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) Append(out, page);

  const int64_t chunk = 4096;
  for (int64_t done = 0;;) {
    const int64_t n = frames - done < chunk ? frames - done : chunk;
    if (n > 0) {
      // Samples are divided by 32768, so -32768 maps to -1.0 and 32767 to just under 1.0.
      float **buffer = vorbis_analysis_buffer(&dsp, int(n));
      for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = float(pcm[(done + i) * channels + c]) / 32768.0f;
    }
    vorbis_analysis_wrote(&dsp, int(n));  // 0 marks the end
    done += n;
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) Append(out, page);
      }
    }
    // The loop runs once more after the last frames, with n at 0, so the end-of-stream write is
    // made and its last packets drained.
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page)) Append(out, page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

std::vector<int16_t> ToneSteps(const std::vector<ToneStep> &steps, int channels, int rate, double amplitude) {
  std::vector<int16_t> pcm;
  double phase = 0;
  for (const ToneStep &step : steps) {
    // Each step's length is rounded to whole frames: 0.5 s at 44100 Hz gives 22050 frames.
    const int64_t frames = std::llround(step.seconds * rate);
    for (int64_t i = 0; i < frames; ++i) {
      // At the default amplitude of 0.5, the peak sample is lround(16383.5), which is 16384.
      const int16_t v = int16_t(std::lround(std::sin(phase) * amplitude * 32767.0));
      // The phase carries over between steps, so a new tone starts where the last one stopped. A
      // frequency of 0 leaves the phase unchanged and writes zeros.
      phase += 2 * 3.14159265358979323846 * step.frequency / rate;
      for (int c = 0; c < channels; ++c) pcm.push_back(step.frequency > 0 ? v : 0);
    }
  }
  return pcm;
}

}  // namespace ZTTools
