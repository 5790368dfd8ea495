// velmora-tone: writes Ogg Vorbis tones for fixtures and the sample game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tone/tone_writer.h"

namespace {

// Gathers options and segment texts into a ToneSpec and has WriteToneFile encode it. The loop only
// checks that values parse; ranges are tested afterwards, on the final values, so the order of
// options does not matter. Segments are parsed last, because that step needs the sample rate. All
// failures, including those of the encoder, leave through Fail with exit code 2.
const char kHelp[] =
    "usage: velmora-tone [options] -o OUT.ogg SEGMENT...\n"
    "\n"
    "Writes an Ogg Vorbis file made of the segments in order; every channel carries the same signal.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE   the file to write (required)\n"
    "  --rate HZ           sample rate, 1000 to 200000 (default 44100)\n"
    "  --channels N        channels, 1 to 8 (default 2)\n"
    "  --quality Q         Vorbis VBR quality, -0.1 to 1 (default 0.3)\n"
    "  --serial N          Ogg stream serial number (default 1)\n"
    "  -h, --help          this text\n"
    "\n"
    "segments (LENGTH is seconds, e.g. 1.5, or frames with an f suffix, e.g. 22050f):\n"
    "  sine:LENGTH:FREQ[:AMP]        a sine tone of FREQ Hz, amplitude 0 to 1 (default 0.5)\n"
    "  silence:LENGTH                digital silence\n"
    "  clicks:LENGTH:PERIOD_MS[:AMP] a 1 ms pulse every PERIOD_MS milliseconds (default amplitude 0.5)\n"
    "\n"
    "example: velmora-tone --rate 22050 --channels 1 -o beep.ogg sine:0.25:880 silence:0.1\n";

bool ParseUnsigned(const char* s, uint32_t& v) {
  char* end = nullptr;
  unsigned long x = std::strtoul(s, &end, 10);
  // strtoul accepts a minus sign and wraps the value, so a leading one is refused here. The upper
  // limit matters where unsigned long has 64 bits.
  if (!end || *end || s[0] == '-' || x > 0xFFFFFFFFul) return false;
  v = static_cast<uint32_t>(x);
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-tone: %s\n(see velmora-tone --help)\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  velmora::tone::ToneSpec spec;
  std::string output;
  std::vector<std::string> segments;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i onto the value and returns it, or null when the option is the last argument. The
    // pointer is into argv, so it stays valid for the whole run.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "-o" || a == "--output") {
      const char* v = value("output");
      if (!v) return Fail("missing file after " + a);
      output = v;
    } else if (a == "--rate" || a == "--channels" || a == "--serial") {
      const char* v = value(a.c_str());
      uint32_t n = 0;
      if (!v || !ParseUnsigned(v, n)) return Fail("bad value for " + a);
      if (a == "--rate") spec.Rate = n;
      else if (a == "--channels") spec.Channels = n;
      else spec.Serial = static_cast<int32_t>(n);
    } else if (a == "--quality") {
      const char* v = value("quality");
      if (!v) return Fail("missing value for --quality");
      char* end = nullptr;
      spec.Quality = std::strtof(v, &end);
      if (!end || *end) return Fail("bad value for --quality");
    } else if (!a.empty() && a[0] == '-') {
      return Fail("unknown option " + a);
    } else {
      // Kept as text for now, since a --rate may still follow. A length of 1.5 seconds is 66150
      // frames at 44100 Hz but 33075 at 22050 Hz.
      segments.push_back(a);
    }
  }
  if (output.empty()) return Fail("no output file (-o)");
  if (segments.empty()) return Fail("no segments");
  if (spec.Rate < 1000 || spec.Rate > 200000) return Fail("rate must be 1000 to 200000");
  if (spec.Channels < 1 || spec.Channels > 8) return Fail("channels must be 1 to 8");
  // The limits are floats like the parsed value. Against the double -0.1 the lowest allowed input
  // would be refused, because -0.1 as a float is slightly below it.
  if (spec.Quality < -0.1f || spec.Quality > 1.0f) return Fail("quality must be -0.1 to 1");
  for (const auto& s : segments) {
    velmora::tone::Segment seg;
    std::string error;
    if (!velmora::tone::ParseSegment(s, spec.Rate, seg, error)) return Fail(error);
    spec.Segments.push_back(seg);
  }
  // Segments can each be valid and still add up to no frames, for example a single silence:0f.
  if (velmora::tone::TotalFrames(spec) == 0) return Fail("the tone is empty");
  int32_t r = velmora::tone::WriteToneFile(spec, output);
  // Code 3 is the file; every other nonzero code is put down to the settings.
  if (r == 3) return Fail("cannot write " + output);
  if (r != 0) return Fail("the encoder refused these settings");
  return 0;
}
