// Writes small MPEG-1 system streams (MPEG-1 video, MPEG-1 Layer II audio) from generated frames
// and a tone, for test fixtures and the sample game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::movie_tool {

struct MovieSpec {
  int Width = 160;
  int Height = 120;
  int Fps = 25;
  // Each colour (0xRRGGBB) fills the frame for FramesPerColour frames, in order.
  std::vector<uint32_t> Colours{0xFF0000, 0x00FF00, 0x0000FF};
  int FramesPerColour = 10;
  // When 0 or more, the bottom half of every frame has this colour instead.
  int64_t BottomColour = -1;
  bool Video = true;
  bool Audio = true;
  double ToneHz = 440.0;
  double ToneAmplitude = 0.3;
  int AudioRate = 44100;
};

// 0 written; otherwise 1 and a message in *error.
int WriteMovie(const std::string& path, const MovieSpec& spec, std::string* error);

}  // namespace velmora::movie_tool
