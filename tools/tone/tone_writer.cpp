// Tone rendering and Vorbis encoding.
#include "tone/tone_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velmora::tone {

// Turns a list of segments into interleaved float samples, encodes them as an Ogg Vorbis stream in
// memory and can save that stream to a file. WriteToneFile calls WriteTone, which hands
// RenderTone's samples to EncodeVorbis, and a nonzero result from the encoder passes up unchanged.
// ParseSegment works apart from that path and builds one Segment from text; its rate must match
// the spec's, or lengths given in seconds come out wrong. Lengths are counted in frames, one
// sample per channel.
uint64_t TotalFrames(const ToneSpec& spec) {
  uint64_t n = 0;
  for (const auto& s : spec.Segments) n += s.Frames;
  return n;
}

// The frame index restarts at 0 in each segment, so a sine begins at phase zero and a click
// segment begins with a click.
std::vector<float> RenderTone(const ToneSpec& spec) {
  std::vector<float> out;
  out.reserve(TotalFrames(spec) * spec.Channels);
  const double rate = spec.Rate;
  for (const auto& s : spec.Segments) {
    const uint64_t click_len = std::max<uint64_t>(1, static_cast<uint64_t>(rate / 1000.0));
    // At least one silent frame follows each click, and the modulo below never divides by zero. At
    // 44100 Hz a click is 44 frames and 250 ms gives a period of 11025; a 0.5 ms period would be
    // 22 and is raised to 45.
    const uint64_t period = std::max<uint64_t>(click_len + 1, static_cast<uint64_t>(s.PeriodMs * rate / 1000.0));
    for (uint64_t i = 0; i < s.Frames; ++i) {
      double v = 0;
      switch (s.Kind) {
        case Segment::Kind::Sine: v = s.Amplitude * std::sin(2.0 * M_PI * s.Frequency * static_cast<double>(i) / rate); break;
        case Segment::Kind::Silence: v = 0; break;
        case Segment::Kind::Clicks: v = (i % period) < click_len ? s.Amplitude : 0.0; break;
      }
      for (uint32_t c = 0; c < spec.Channels; ++c) out.push_back(static_cast<float>(v));
    }
  }
  return out;
}

namespace {

void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

int32_t EncodeVorbis(const std::vector<float>& samples, uint32_t rate, uint32_t channels, float quality,
                     int32_t serial, std::vector<uint8_t>& out) {
  // Runs before out is cleared, so result 1 leaves out as it was, while result 2 leaves it empty.
  // It also keeps the division by channels below from seeing zero.
  if (rate < 1000 || rate > 200000 || channels < 1 || channels > 8 || quality < -0.1f || quality > 1.0f) return 1;
  out.clear();
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, static_cast<long>(channels), static_cast<long>(rate), quality) != 0) {
    vorbis_info_clear(&vi);
    return 2;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "ENCODER", "velmora-tone");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);

  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comment, &header_code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comment);
  ogg_stream_packetin(&os, &header_code);
  ogg_page og;
  // The headers end on a page of their own, so audio starts on a fresh page.
  while (ogg_stream_flush(&os, &og) != 0) AppendPage(og, out);

  // Integer division drops an incomplete last frame: 5 samples in 2 channels give 2 frames.
  const uint64_t frames = samples.size() / channels;
  const uint64_t chunk = 1024;
  uint64_t done = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452, then a pass with n equal to 0 ends the input. Empty
    // input reaches that pass at once.
    uint64_t n = std::min(chunk, frames - done);
    if (n == 0) {
      // A zero count tells libvorbis that the input has ended. It then releases the remaining
      // blocks and marks the last packet as end of stream, which is what finally sets eos.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (uint64_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    // Blocks overlap and vary in size, so one chunk may yield none or several.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        // A page comes out only when enough data has gathered or the stream ends, so a packet may
        // complete no page or more than one.
        while (!eos) {
          if (ogg_stream_pageout(&os, &og) == 0) break;
          AppendPage(og, out);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  // Teardown reverses the setup order, because the block refers to the dsp state and the dsp state
  // to vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return 0;
}

int32_t WriteTone(const ToneSpec& spec, std::vector<uint8_t>& out) {
  return EncodeVorbis(RenderTone(spec), spec.Rate, spec.Channels, spec.Quality, spec.Serial, out);
}

int32_t WriteToneFile(const ToneSpec& spec, const std::string& path) {
  std::vector<uint8_t> bytes;
  int32_t r = WriteTone(spec, bytes);
  if (r != 0) return r;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 3;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so the file is closed even after a short write. Buffered
  // data can still fail to reach the disk here, so its result counts too.
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : 3;
}

namespace {

// The whole string must be consumed, so "1.5x" fails, as do "inf" and "nan".
bool ParseNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(v);
}

bool ParseLength(const std::string& s, uint32_t rate, uint64_t& frames) {
  if (s.empty()) return false;
  double v = 0;
  if (s.back() == 'f') {
    if (!ParseNumber(s.substr(0, s.size() - 1), v) || v < 0 || v != std::floor(v) || v > 1e10) return false;
    frames = static_cast<uint64_t>(v);
    return true;
  }
  if (!ParseNumber(s, v) || v < 0 || v > 36000) return false;
  // Rounds to the nearest frame: "1.5" at 44100 Hz gives 66150.
  frames = static_cast<uint64_t>(std::llround(v * rate));
  return true;
}

}  // namespace

bool ParseSegment(const std::string& text, uint32_t rate, Segment& seg, std::string& error) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty fields are kept, so "sine::440" yields three parts and fails on its length. At least one
  // part is always stored, which makes parts[0] valid even for empty text.
  for (;;) {
    size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // Resetting first gives omitted fields their defaults and drops old values. After a failure seg
  // may be partly filled.
  seg = Segment{};
  const std::string& kind = parts[0];
  size_t min_parts = 2, max_parts = 2;
  if (kind == "sine") {
    seg.Kind = Segment::Kind::Sine;
    min_parts = 3;
    max_parts = 4;
  } else if (kind == "silence") {
    seg.Kind = Segment::Kind::Silence;
  } else if (kind == "clicks") {
    seg.Kind = Segment::Kind::Clicks;
    min_parts = 3;
    max_parts = 4;
  } else {
    error = "unknown segment kind '" + kind + "'";
    return false;
  }
  if (parts.size() < min_parts || parts.size() > max_parts) {
    error = "segment '" + text + "' has the wrong number of fields";
    return false;
  }
  if (!ParseLength(parts[1], rate, seg.Frames)) {
    error = "bad length '" + parts[1] + "'";
    return false;
  }
  double v = 0;
  if (parts.size() >= 3) {
    if (!ParseNumber(parts[2], v) || v <= 0 || v > 1e6) {
      error = "bad " + std::string(seg.Kind == Segment::Kind::Sine ? "frequency" : "period") + " '" + parts[2] + "'";
      return false;
    }
    if (seg.Kind == Segment::Kind::Sine) seg.Frequency = v; else seg.PeriodMs = v;
  }
  if (parts.size() == 4) {
    if (!ParseNumber(parts[3], v) || v < 0 || v > 1) {
      error = "bad amplitude '" + parts[3] + "' (0 to 1)";
      return false;
    }
    seg.Amplitude = v;
  }
  return true;
}

}  // namespace velmora::tone
