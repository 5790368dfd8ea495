// The surface the glyph atlas is drawn into: a system-memory picture that glyph cells are copied
// into and whose dirty part is uploaded to what the renderer draws from. The game's surface is a
// visual of the drawing device (glyph_atlas_visual.h); tests use the memory surface below.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class CVisual;

// The two pixel formats an atlas is made in (the drawing device's format codes).
inline constexpr int32_t kAtlasFormatA8R8G8B8 = 21;
inline constexpr int32_t kAtlasFormatA4R4G4B4 = 26;
inline constexpr int32_t kGlyphAtlasSize = 1024;

struct AtlasRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // half-open
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const AtlasRect&) const = default;
};

class IGlyphAtlasSurface {
 public:
  virtual ~IGlyphAtlasSurface() = default;
  virtual int32_t Format() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Locks a rectangle of the system-memory pixels for writing (it becomes dirty): the first
  // pixel and the bytes from one row to the next. 0 ok, anything else failed.
  virtual int32_t Lock(const AtlasRect& rect, uint8_t** bits, int32_t* pitch) = 0;
  // 0 ok, anything else failed (also when not locked).
  virtual int32_t Unlock() = 0;
  // Uploads the dirty part to the drawn texture. 0 ok.
  virtual int32_t Upload() = 0;
  // The visual the renderer draws glyphs from (null for a surface that is not a visual).
  virtual std::shared_ptr<CVisual> GetVisual() const { return nullptr; }
};

// Makes an atlas surface of the size and format, or null when that format cannot be made.
using GlyphAtlasFactory = std::function<std::shared_ptr<IGlyphAtlasSurface>(int32_t width, int32_t height,
                                                                             int32_t format)>;

// An atlas in plain memory that counts its uploads and remembers what each one covered.
class CMemoryGlyphAtlas final : public IGlyphAtlasSurface {
 public:
  CMemoryGlyphAtlas(int32_t width, int32_t height, int32_t format);

  int32_t Format() const override { return format_; }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  int32_t Lock(const AtlasRect& rect, uint8_t** bits, int32_t* pitch) override;
  int32_t Unlock() override;
  int32_t Upload() override;

  // The pixel at (x, y) as A8R8G8B8 (an A4R4G4B4 pixel widened by x 17).
  uint32_t PixelArgb(int32_t x, int32_t y) const;
  // The raw system-memory pixels and the uploaded copy.
  const std::vector<uint8_t>& Bits() const { return bits_; }
  const std::vector<uint8_t>& Uploaded() const { return uploaded_; }
  int32_t BytesPerPixel() const { return format_ == kAtlasFormatA8R8G8B8 ? 4 : 2; }
  int32_t Pitch() const { return width_ * BytesPerPixel(); }

  // What each upload copied, in order.
  const std::vector<AtlasRect>& UploadLog() const { return uploads_; }
  bool IsLocked() const { return locked_; }
  // Failures to inject.
  bool FailLock = false;
  bool FailUnlock = false;
  bool FailUpload = false;

 private:
  int32_t width_, height_, format_;
  std::vector<uint8_t> bits_;
  std::vector<uint8_t> uploaded_;
  AtlasRect dirty_;
  bool locked_ = false;
  std::vector<AtlasRect> uploads_;
};

// A factory of memory atlases; formats in `refused` cannot be made.
GlyphAtlasFactory MemoryGlyphAtlasFactory(std::vector<int32_t> refused = {});

}  // namespace velmora
