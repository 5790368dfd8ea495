// What the frame renderer draws with besides the drawing device: its vertex and quad types, the
// movie texture's frame upload and the glyph atlas of the text engine.
#pragma once
#include <cstdint>
#include <memory>

#include "graphics/texture.h"
#include "platform/d3d_device.h"

namespace velmora {

// XYZRHW + DIFFUSE + TEX1 (vertex format code 0x144), 28 bytes: the device's own vertex.
using QuadVertex = DeviceVertex;
constexpr uint32_t kQuadVertexFormat = 0x144;

// A quad: top-left, top-right, bottom-left, bottom-right.
struct Quad {
  QuadVertex v[4];
};

// A texture that shows a movie (IsMovie() true) also implements this: the batch calls Update when
// it draws a quad with it, which takes the movie's events and uploads the newest decoded frame.
class IMovieFrameSource {
 public:
  virtual ~IMovieFrameSource() = default;
  virtual void Update() = 0;
  // The movie has not ended (a looping one never does).
  virtual bool IsPlaying() const { return false; }
};

// The glyph atlas and cache of the text engine, as the glyph passes and the relayout use them.
class IGlyphSource {
 public:
  virtual ~IGlyphSource() = default;
  // The atlas visual's drawn texture (empty when there is none).
  virtual std::shared_ptr<CTexture> GetAtlasTexture() = 0;
  // The atlas rectangle of a glyph in the current face: 0 with the rectangle; 1 (and no
  // rectangle) once after the atlas restarted; any other value: no rectangle.
  virtual int GetGlyph(char16_t c, int size, int& x, int& y, int& width, int& height) = 0;
  virtual int GetFontSize() const = 0;
  virtual int GetFaceIndex() const = 0;
  virtual int SetFontSize(int size) = 0;
  virtual int SetFontByIndex(int face) = 0;
};

}  // namespace velmora
