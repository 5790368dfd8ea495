// A picture that can be drawn: a system-memory texture the program reads and writes and a
// device-memory texture the renderer binds, of the same size and format; colour filters and
// alpha masks work on the first and end with an upload to the second.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/direct3d.h"
#include "graphics/texture.h"

namespace velmora {

class CFile;
class IVisualLoader;

// Applied to the system-memory pixels once, when a picture is loaded.
enum ColorFilter : int32_t {
  ColorFilterNone = 0,
  ColorFilterGreyscale = 1,
  ColorFilterSepia = 2,
  ColorFilterNegative = 3,
};

struct FilterRgba {
  uint8_t R, G, B, A;
};
// One pixel through a filter; alpha is always kept, unknown filters change nothing.
FilterRgba FilterPixel(int32_t filter, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Rebuilt by every BltToAlpha: entry i is the alpha for mask value i, in bits 24-31.
extern std::array<uint32_t, 256> AlphaRampTable;
void BuildAlphaRamp(int32_t lo, int32_t hi, int32_t alpha_lo, int32_t alpha_hi);

// Makes a movie texture and opens a movie file in it (bound by the program to the movie player):
// the open's result (0 playing) and the texture, also when the open failed.
using MovieTextureOpener =
    std::function<int32_t(std::u16string_view name, bool loop, std::shared_ptr<CTexture>* texture)>;
void SetMovieTextureOpener(MovieTextureOpener opener);

class IVisual {
 public:
  virtual ~IVisual() = default;
  virtual int32_t Release() = 0;
  virtual int32_t Create(uint32_t width, uint32_t height) = 0;
  virtual int32_t LoadFromEntry(const CFile& file, int32_t filter) = 0;
  virtual int32_t Load(std::u16string_view path, std::u16string_view archive, int32_t filter) = 0;
  virtual int32_t BltToAlpha(const IVisual* mask, int32_t lo, int32_t hi, int32_t alpha_lo, int32_t alpha_hi) = 0;
  virtual int32_t BltToTexture(const IVisual* source) = 0;
  virtual int32_t CopyBits(uint8_t* destination, uint32_t pitch, uint32_t width, uint32_t height) = 0;
  virtual int32_t GetSize(uint32_t* width, uint32_t* height) const = 0;
};

class CVisual : public IVisual, public ID3DNotify {
 public:
  CVisual() = default;
  ~CVisual() override;
  CVisual(const CVisual&) = delete;
  CVisual& operator=(const CVisual&) = delete;

  // Drops both textures and leaves the listener list (nothing without a device). 0.
  int32_t Release() override;
  // Makes the textures in A8R8G8B8, else A4R4G4B4 when the device refuses it. 0 ok, 1 neither
  // format can be made or the textures could not be made.
  int32_t Create(uint32_t width, uint32_t height) override;
  // Makes a system-memory and a device-memory texture. 0 ok, 1 either failed (both dropped).
  int32_t CreateTexture(uint32_t width, uint32_t height, int32_t format, bool render_target);
  // Loads a picture file ("opf" or "op2") through the file cache: loose file first, else the
  // archive entry. 0 ok; 1 no loader for the extension; 2 not read or rejected by the loader;
  // 3 no size; 4 no textures; 5 not converted; 6 not uploaded.
  int32_t Load(std::u16string_view path, std::u16string_view archive, int32_t filter) override;
  // The same for a file already read whole; the loader is chosen by the file's own name.
  int32_t LoadFromEntry(const CFile& file, int32_t filter) override;
  // Takes the alpha of every pixel from the mask's blue channel through the alpha ramp.
  // 1 no mask, 2 no system-memory texture, 3 formats differ, 4 a lock failed or the mask is
  // smaller than this visual; else the upload's result.
  int32_t BltToAlpha(const IVisual* mask, int32_t lo, int32_t hi, int32_t alpha_lo, int32_t alpha_hi) override;
  // Copies the source's system-memory pixels over this visual's size and uploads. 1 no source,
  // 2 no system-memory texture, 3 formats differ, 4 a lock failed (also a source smaller than
  // this visual), 5 the upload failed.
  int32_t BltToTexture(const IVisual* source) override;
  // Copies the system-memory pixels into caller memory of `width` x `height` pixels whose rows
  // are `pitch` bytes apart. 1 no texture, 2 the lock failed, 3 the visual is larger than the
  // destination (or the pitch is shorter than a row).
  int32_t CopyBits(uint8_t* destination, uint32_t pitch, uint32_t width, uint32_t height) override;
  // The size the picture was made with (not the power-of-two size); 0, 0 when empty. 0.
  int32_t GetSize(uint32_t* width, uint32_t* height) const override;

  // Uploads the dirty part of the system-memory texture. 1 a texture missing, 2 the upload failed.
  int32_t UpdateTexture();
  // Filters the system-memory pixels (the caller uploads).
  void ApplyColorFilter(int32_t filter);
  // 2: the device is drawable again, the whole picture is uploaded again.
  void OnDeviceNotify(int32_t code) override;

  std::shared_ptr<CTexture> GetTexture() const { return texture_; }
  std::shared_ptr<CTexture> GetSystemTexture() const { return system_texture_; }
  // 21, 26, or 0 when empty.
  int32_t GetFormat() const { return format_; }
  bool IsRenderTarget() const { return render_target_ != 0; }

  // Releases the visual and shows the movie file from a new movie texture (no system-memory
  // texture; the format is the movie texture's). 0 playing, else the open's failure code (1
  // when no movie player is bound).
  int32_t OpenMovie(std::u16string_view name, bool loop);
  // A visual shown from another drawn texture (a movie) and no system-memory texture.
  void SetDrawnTexture(std::shared_ptr<CTexture> texture, int32_t format);

 private:
  // `name` names the picture in the log lines of its failures.
  int32_t LoadData(IVisualLoader& loader, const uint8_t* data, size_t size, int32_t filter, std::u16string_view name);
  void Register();
  void Unregister();

  int32_t format_ = kFormatUnknown;
  uint8_t render_target_ = 0;
  std::shared_ptr<CTexture> system_texture_;
  std::shared_ptr<CTexture> texture_;
  bool registered_ = false;
};

}  // namespace velmora
