// velmora-movie: writes small MPEG-1 movies (flat colour frames and a tone) for fixtures and the
// sample game.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "movie/movie_writer.h"

namespace {

// Reads the command line from left to right into a MovieSpec and an output name, then hands both
// to WriteMovie, which does the encoding. Options that are not given keep the defaults of
// MovieSpec, and a repeated option replaces its earlier value. The parsers here catch malformed
// values, while the exact limits on size, frame rate and frame count are left to WriteMovie. Each
// failure ends the run through Fail with exit code 2.
const char kHelp[] =
    "usage: velmora-movie [options] -o OUT.mpg\n"
    "\n"
    "Writes an MPEG-1 system stream: MPEG-1 video of flat colours that change over time and, unless\n"
    "--no-audio, an MPEG-1 Layer II sine tone of the same length (44100 Hz stereo).\n"
    "\n"
    "options:\n"
    "  -o, --output FILE         the file to write (required)\n"
    "  --size WxH                frame size, even, 16 to 4096 (default 160x120)\n"
    "  --fps N                   24, 25, 30, 50 or 60 (default 25)\n"
    "  --colours RRGGBB,...      the colours in order (default FF0000,00FF00,0000FF)\n"
    "  --frames-per-colour N     frames each colour is shown (default 10)\n"
    "  --bottom RRGGBB           the bottom half of every frame in this colour\n"
    "  --tone HZ                 the tone's frequency (default 440)\n"
    "  --no-audio                video only\n"
    "  --no-video                sound only (as long as the frames would be)\n"
    "  -h, --help                this text\n"
    "\n"
    "example: velmora-movie --size 320x240 --colours 202080,C04040 --frames-per-colour 25 -o MOV00001.mpg\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-movie: %s\n(see velmora-movie --help)\n", message.c_str());
  return 2;
}

// The whole string must be a number from 0 to 100000; 25x fails because *end is then the x.
// Without the empty test an empty string would pass as 0. v keeps its old value on failure.
bool ParseInt(const std::string& s, int& v) {
  char* end = nullptr;
  long x = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || !end || *end || x < 0 || x > 100000) return false;
  v = static_cast<int>(x);
  return true;
}

bool ParseColour(const std::string& s, uint32_t& v) {
  if (s.size() != 6) return false;
  char* end = nullptr;
  unsigned long x = std::strtoul(s.c_str(), &end, 16);
  if (!end || *end) return false;
  v = static_cast<uint32_t>(x);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  velmora::movie_tool::MovieSpec spec;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A value missing at the end of the line comes back as an empty string. The parsers refuse
    // that, and an empty output name is caught after the loop.
    auto next = [&]() -> std::string { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "-o" || a == "--output") {
      output = next();
    } else if (a == "--size") {
      const std::string v = next();
      const size_t x = v.find('x');
      if (x == std::string::npos || !ParseInt(v.substr(0, x), spec.Width) || !ParseInt(v.substr(x + 1), spec.Height))
        return Fail("bad size '" + v + "'");
    } else if (a == "--fps") {
      if (!ParseInt(next(), spec.Fps)) return Fail("bad frame rate");
    } else if (a == "--frames-per-colour") {
      if (!ParseInt(next(), spec.FramesPerColour)) return Fail("bad frame count");
    } else if (a == "--colours") {
      spec.Colours.clear();
      std::string v = next();
      size_t start = 0;
      // The test is <= so that an empty last piece is still parsed and refused. FF0000,00FF00 has
      // 13 characters: start goes 0, 7, 14 and the loop ends. With a trailing comma after FF0000,
      // start 7 equals the size and the empty piece fails.
      while (start <= v.size()) {
        size_t comma = v.find(',', start);
        if (comma == std::string::npos) comma = v.size();
        uint32_t c = 0;
        if (!ParseColour(v.substr(start, comma - start), c)) return Fail("bad colour list '" + v + "'");
        spec.Colours.push_back(c);
        start = comma + 1;
      }
    } else if (a == "--bottom") {
      uint32_t c = 0;
      if (!ParseColour(next(), c)) return Fail("bad bottom colour");
      // The field is signed and 64 bits wide, so black (0) stays apart from the default -1, which
      // means no separate bottom.
      spec.BottomColour = c;
    } else if (a == "--tone") {
      int hz = 0;
      if (!ParseInt(next(), hz) || hz < 20 || hz > 20000) return Fail("bad tone frequency");
      spec.ToneHz = hz;
    } else if (a == "--no-audio") {
      spec.Audio = false;
    } else if (a == "--no-video") {
      spec.Video = false;
    } else {
      return Fail("unknown argument '" + a + "'");
    }
  }
  if (output.empty()) return Fail("no output file (-o)");
  std::string error;
  if (velmora::movie_tool::WriteMovie(output, spec, &error) != 0) return Fail(error);
  return 0;
}
