// Visuals: a system-memory and a device-memory texture of one picture, colour filters, alpha
// masks, copies, and picture loading through the loaders and the file cache.
#include "graphics/visual.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "files/cfile.h"
#include "files/file_cache.h"
#include "graphics/visual_loader.h"

namespace velmora {

// Holds a picture twice: a system-memory texture that the processor edits, and a device-memory
// texture that UpdateTexture fills from it. Load and LoadFromEntry meet in LoadData, which
// decodes, creates both textures, renders, filters and uploads in that order. BltToAlpha and
// BltToTexture likewise change the system copy first and then upload. A visual set through
// OpenMovie or SetDrawnTexture has no system copy, so edits and refills do not apply to it. This
// table is shared by all visuals; BltToAlpha rebuilds it through BuildAlphaRamp before reading it.
std::array<uint32_t, 256> AlphaRampTable{};

namespace {
IGraphicsDevice* CurrentDevice() { return CDirect3D::GetInstance()->Device(); }

const CVisual* AsVisual(const IVisual* v) { return dynamic_cast<const CVisual*>(v); }

// Each quotient is truncated on its own, so white gives 254.
inline uint32_t Grey(uint32_t r, uint32_t g, uint32_t b) { return g * 587 / 1000 + r * 299 / 1000 + b * 114 / 1000; }
}  // namespace

FilterRgba FilterPixel(int32_t filter, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  switch (filter) {
    case ColorFilterGreyscale: {
      const auto grey = static_cast<uint8_t>(Grey(r, g, b));
      return FilterRgba{grey, grey, grey, a};
    }
    case ColorFilterSepia: {
      const uint32_t grey = Grey(r, g, b);
      // Red is raised and blue lowered by 30 around the grey, both clamped: grey 100 gives 130,
      // 100, 70, and grey 240 gives 255, 240, 210.
      return FilterRgba{static_cast<uint8_t>(std::min<uint32_t>(grey + 30, 255)), static_cast<uint8_t>(grey),
                        static_cast<uint8_t>(grey >= 30 ? grey - 30 : 0), a};
    }
    case ColorFilterNegative:
      return FilterRgba{static_cast<uint8_t>(255 - r), static_cast<uint8_t>(255 - g), static_cast<uint8_t>(255 - b), a};
    default:
      return FilterRgba{r, g, b, a};
  }
}

// Fills all 256 entries: alpha_lo up to and including lo, a straight line between, alpha_hi from
// hi on. With lo 64, hi 192 and alphas 0 to 255, entry 128 gets 255 * 64 / 128 = 127. When lo is
// not below hi the middle loop is empty and the last one overwrites, so with both at 100 entry 100
// gets alpha_hi.
void BuildAlphaRamp(int32_t lo, int32_t hi, int32_t alpha_lo, int32_t alpha_hi) {
  // Only the low eight bits of the value survive the shift, so alphas belong in 0 to 255; 256
  // would come out as 0.
  auto alpha = [](int64_t value) { return static_cast<uint32_t>(value) << 24; };
  for (int64_t i = 0; i <= lo && i < 256; ++i) AlphaRampTable[static_cast<size_t>(i)] = alpha(alpha_lo);
  for (int64_t i = int64_t{lo} + 1; i < hi; ++i) {
    if (i < 0 || i > 255) continue;
    const int64_t value = alpha_lo + (int64_t{alpha_hi} - alpha_lo) * (i - lo) / (int64_t{hi} - lo);
    AlphaRampTable[static_cast<size_t>(i)] = alpha(value);
  }
  for (int64_t i = std::max<int64_t>(hi, 0); i < 256; ++i) AlphaRampTable[static_cast<size_t>(i)] = alpha(alpha_hi);
}

CVisual::~CVisual() {
  system_texture_.reset();
  texture_.reset();
  // Leaves the listener list even when there is no device any more.
  Unregister();
}

void CVisual::Register() {
  if (registered_) return;
  CDirect3D::GetInstance()->AddNotify(this);
  registered_ = true;
}

void CVisual::Unregister() {
  if (!registered_) return;
  CDirect3D::GetInstance()->RemoveNotify(this);
  registered_ = false;
}

// Without a device this drops nothing and still returns 0, so the result does not tell whether the
// textures are gone.
int32_t CVisual::Release() {
  if (!CurrentDevice()) return 0;
  system_texture_.reset();
  texture_.reset();
  format_ = kFormatUnknown;
  render_target_ = 0;
  Unregister();
  return 0;
}

int32_t CVisual::Create(uint32_t width, uint32_t height) {
  CDirect3D& d3d = *CDirect3D::GetInstance();
  // The 32-bit format is preferred and the 16-bit one is the fallback; a failed creation in the
  // first is not retried in the second.
  if (d3d.IsTextureFormatSupported(kFormatA8R8G8B8)) return CreateTexture(width, height, kFormatA8R8G8B8, false);
  if (d3d.IsTextureFormatSupported(kFormatA4R4G4B4)) return CreateTexture(width, height, kFormatA4R4G4B4, false);
  return 1;
}

int32_t CVisual::CreateTexture(uint32_t width, uint32_t height, int32_t format, bool render_target) {
  auto system = std::make_shared<CTexture>();
  if (system->Create(width, height, format, kPoolSystemMem, kUsageNone) != 0) {
    Log(u"CVisual::CreateTexture >> テクスチャ(SYSTEMMEM)が作成できません");
    return 1;
  }
  auto drawn = std::make_shared<CTexture>();
  if (drawn->Create(width, height, format, kPoolDefault, render_target ? kUsageRenderTarget : kUsageNone) != 0) {
    Log(u"CVisual::CreateTexture >> テクスチャ(DEFAULT)が作成できません");
    return 1;
  }
  // The members change only once both textures exist, so a failure leaves the previous picture in
  // place.
  system_texture_ = std::move(system);
  texture_ = std::move(drawn);
  format_ = format;
  render_target_ = render_target ? 1 : 0;
  Register();
  return 0;
}

namespace {
MovieTextureOpener g_movie_opener;
}  // namespace

void SetMovieTextureOpener(MovieTextureOpener opener) { g_movie_opener = std::move(opener); }

int32_t CVisual::OpenMovie(std::u16string_view name, bool loop) {
  Release();
  if (!g_movie_opener) return 1;
  std::shared_ptr<CTexture> texture;
  const int32_t result = g_movie_opener(name, loop, &texture);
  if (texture) SetDrawnTexture(texture, texture->GetFormat());
  return result;
}

void CVisual::SetDrawnTexture(std::shared_ptr<CTexture> texture, int32_t format) {
  Release();
  // Needed when there is no device, as Release then drops nothing; a leftover system copy could be
  // uploaded over the new texture by a later refill.
  system_texture_.reset();
  texture_ = std::move(texture);
  format_ = texture_ ? format : kFormatUnknown;
  render_target_ = 0;
  if (texture_) Register();
}

namespace {
// The picture a failure names: its path, and the archive it was looked for in.
std::u16string PictureName(std::u16string_view path, std::u16string_view archive) {
  std::u16string name(path);
  if (!archive.empty()) name += u" (" + std::u16string(archive) + u")";
  return name;
}
}  // namespace

int32_t CVisual::Load(std::u16string_view path, std::u16string_view archive, int32_t filter) {
  std::shared_ptr<IVisualLoader> loader = VisualLoader::CreateInstance(path);
  if (!loader) {
    Log(u"CVisual::Load >> VisualLoader::CreateInstanceで失敗 %s", PictureName(path, archive));
    return 1;
  }
  // Comes after the loader check, so an unsupported type keeps the current picture, while a
  // failure to read or decode the file no longer does.
  Release();
  CFile* file = LoadCachedFile(path, archive);
  if (!file || !file->Data) {
    Log(u"CVisual::Load >> ファイルが読み込めない %s", PictureName(path, archive));
    return 2;
  }
  // A loose file keeps the path it was asked by; an archive's entry has its stored name.
  return LoadData(*loader, file->Data, file->Size, filter, file->Path == path ? std::u16string(path) : PictureName(path, archive));
}

int32_t CVisual::LoadFromEntry(const CFile& file, int32_t filter) {
  std::shared_ptr<IVisualLoader> loader = VisualLoader::CreateInstance(file.Path);
  if (!loader) {
    Log(u"CVisual::Load >> VisualLoader::CreateInstanceで失敗 %s", file.Path);
    return 1;
  }
  Release();
  if (!file.Data) {
    Log(u"CVisual::Load >> ファイルが読み込めない %s", file.Path);
    return 2;
  }
  return LoadData(*loader, file.Data, file.Size, filter, file.Path);
}

// Results 3 to 6 tell which step failed; 2 means undecodable data here and an unreadable file in
// the callers. A failure in Render or in the upload leaves the new textures attached.
int32_t CVisual::LoadData(IVisualLoader& loader, const uint8_t* data, size_t size, int32_t filter,
                          std::u16string_view name) {
  if (loader.LoadData(data, size) != 0) {
    Log(u"CVisual::Load >> VisualLoader::Loadで失敗 %s", name);
    return 2;
  }
  uint32_t width = 0, height = 0;
  if (loader.GetSize(&width, &height) != 0) {
    Log(u"CVisual::Load >> VisualLoader::GetSizeで失敗 %s", name);
    return 3;
  }
  if (Create(width, height) != 0) {
    Log(u"CVisual::Load >> CreateTextureで失敗 %s", name);
    return 4;
  }
  if (loader.Render(system_texture_.get()) != 0) {
    Log(u"CVisual::Load >> VisualLoader::Renderで失敗 %s", name);
    return 5;
  }
  // Must sit between Render and UpdateTexture: it changes only the system copy, and the upload
  // carries the result to the drawn texture.
  ApplyColorFilter(filter);
  if (UpdateTexture() != 0) {
    Log(u"CVisual::Load >> UpdateTextureで失敗 %s", name);
    return 6;
  }
  return 0;
}

int32_t CVisual::UpdateTexture() {
  IGraphicsDevice* device = CurrentDevice();
  // A CTexture can exist without a device texture, for example after a failed re-creation, so both
  // levels are checked.
  if (!system_texture_ || !texture_ || !device || !system_texture_->HasTexture() || !texture_->HasTexture()) return 1;
  if (device->UpdateTexture(system_texture_->GetDeviceTexture(), texture_->GetDeviceTexture()) != 0) {
    Log(u"CVisual::UpdateTexture() >> テクスチャのアップデートで失敗");
    return 2;
  }
  return 0;
}

int32_t CVisual::GetSize(uint32_t* width, uint32_t* height) const {
  // Taken from the drawn texture, so it also works for a movie, which has no system copy; without
  // a drawn texture the size is 0 x 0.
  uint32_t w = texture_ ? texture_->GetWidth() : 0, h = texture_ ? texture_->GetHeight() : 0;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

void CVisual::ApplyColorFilter(int32_t filter) {
  if (filter == ColorFilterNone || !system_texture_) return;
  CTexture& t = *system_texture_;
  // Covers the picture only; the padding up to the power-of-two size is left as it is.
  DeviceRect all{0, 0, static_cast<int32_t>(t.GetWidth()), static_cast<int32_t>(t.GetHeight())};
  if (t.Lock(&all, kLockNone) != 0) return;
  const int32_t format = t.GetFormat();
  for (uint32_t y = 0; y < t.GetHeight(); ++y) {
    uint8_t* row = t.GetBits() + static_cast<size_t>(y) * t.GetPitch();
    if (format == kFormatA8R8G8B8) {
      for (uint32_t x = 0; x < t.GetWidth(); ++x) {
        uint8_t* p = row + x * 4;
        FilterRgba f = FilterPixel(filter, p[2], p[1], p[0], p[3]);
        p[0] = f.B;
        p[1] = f.G;
        p[2] = f.R;
        p[3] = f.A;
      }
    } else if (format == kFormatA4R4G4B4) {
      for (uint32_t x = 0; x < t.GetWidth(); ++x) {
        uint8_t* p = row + x * 2;
        // The first byte holds green and blue, the second alpha and red, four bits each. Channels
        // are widened into the high four bits, so 15 becomes 240, and the lines below cut the
        // results back to four.
        FilterRgba f = FilterPixel(filter, static_cast<uint8_t>((p[1] & 0x0F) << 4), static_cast<uint8_t>(p[0] & 0xF0),
                                   static_cast<uint8_t>((p[0] & 0x0F) << 4), static_cast<uint8_t>(p[1] & 0xF0));
        p[0] = static_cast<uint8_t>((f.G & 0xF0) | (f.B >> 4));
        p[1] = static_cast<uint8_t>((f.A & 0xF0) | (f.R >> 4));
      }
    } else {
      break;
    }
  }
  t.Unlock();
}

int32_t CVisual::BltToAlpha(const IVisual* mask_visual, int32_t lo, int32_t hi, int32_t alpha_lo, int32_t alpha_hi) {
  const CVisual* mask = AsVisual(mask_visual);
  if (!mask) return 1;
  if (!system_texture_) return 2;
  if (mask->format_ != format_) return 3;
  BuildAlphaRamp(lo, hi, alpha_lo, alpha_hi);
  CTexture& t = *system_texture_;
  const uint32_t w = t.GetWidth(), h = t.GetHeight();
  DeviceRect rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  CTexture* m = mask->system_texture_.get();
  // The mask is read over this visual's size: a smaller mask is refused rather than read past
  // its picture.
  if (!m || m->GetWidth() < w || m->GetHeight() < h || m->Lock(&rect, kLockReadOnly) != 0) {
    Log(u"CVisual::BltToAlphaで失敗");
    return 4;
  }
  // A visual used as its own mask ends here too: it is already locked, so the second Lock fails.
  if (t.Lock(&rect, kLockNone) != 0) {
    m->Unlock();
    Log(u"CVisual::BltToAlphaで失敗");
    return 4;
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = t.GetBits() + static_cast<size_t>(y) * t.GetPitch();
    const uint8_t* mrow = m->GetBits() + static_cast<size_t>(y) * m->GetPitch();
    if (format_ == kFormatA8R8G8B8) {
      for (uint32_t x = 0; x < w; ++x) row[x * 4 + 3] = static_cast<uint8_t>(AlphaRampTable[mrow[x * 4]] >> 24);
    } else if (format_ == kFormatA4R4G4B4) {
      for (uint32_t x = 0; x < w; ++x) {
        // The mask's four blue bits select entries 0 to 240 in steps of 16, so a full 15 reads
        // entry 240, not 255.
        const uint32_t ramp = AlphaRampTable[(mrow[x * 2] & 0x0F) * 16];
        row[x * 2 + 1] = static_cast<uint8_t>((row[x * 2 + 1] & 0x0F) | ((ramp >> 24) & 0xF0));
      }
    } else {
      break;
    }
  }
  t.Unlock();
  m->Unlock();
  return UpdateTexture();
}

int32_t CVisual::BltToTexture(const IVisual* source_visual) {
  const CVisual* source = AsVisual(source_visual);
  if (!source) return 1;
  if (!system_texture_) return 2;
  if (source->format_ != format_) return 3;
  CTexture& t = *system_texture_;
  CTexture* s = source->system_texture_.get();
  const uint32_t w = t.GetWidth(), h = t.GetHeight();
  DeviceRect rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  if (!s || s->GetWidth() < w || s->GetHeight() < h || s->Lock(&rect, kLockReadOnly) != 0) return 4;
  if (t.Lock(&rect, kLockNone) != 0) {
    s->Unlock();
    return 4;
  }
  // Rows are copied one at a time over the picture's width, because the two pitches need not
  // match.
  const size_t row_bytes = static_cast<size_t>(w) * FormatBytesPerPixel(format_);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(t.GetBits() + static_cast<size_t>(y) * t.GetPitch(), s->GetBits() + static_cast<size_t>(y) * s->GetPitch(),
                row_bytes);
  t.Unlock();
  s->Unlock();
  if (UpdateTexture() != 0) {
    Log(u"CVisual::BltToTexture >> UpdateTextureで失敗");
    return 5;
  }
  return 0;
}

// width, height and pitch describe the room at the destination, not the amount to copy: the whole
// picture is copied or nothing. A 640-wide picture at four bytes per pixel needs a pitch of at
// least 2560.
int32_t CVisual::CopyBits(uint8_t* destination, uint32_t pitch, uint32_t width, uint32_t height) {
  if (!system_texture_ || !system_texture_->HasTexture()) return 1;
  CTexture& t = *system_texture_;
  const uint32_t bpp = format_ == kFormatA4R4G4B4 ? 2 : 4;
  const uint64_t row_bytes = uint64_t{t.GetWidth()} * bpp;
  // The destination must hold the whole picture.
  if (!destination || t.GetWidth() > width || t.GetHeight() > height || pitch < row_bytes) return 3;
  DeviceRect rect{0, 0, static_cast<int32_t>(t.GetWidth()), static_cast<int32_t>(t.GetHeight())};
  if (t.Lock(&rect, kLockReadOnly) != 0) {
    Log(u"CVisual::CopyBits >> Lockに失敗");
    return 2;
  }
  for (uint32_t y = 0; y < t.GetHeight(); ++y)
    std::memcpy(destination + static_cast<size_t>(y) * pitch, t.GetBits() + static_cast<size_t>(y) * t.GetPitch(),
                static_cast<size_t>(row_bytes));
  t.Unlock();
  return 0;
}

void CVisual::OnDeviceNotify(int32_t code) {
  // The notices before and after a reset are handled by the CTexture objects themselves.
  if (code != kNotifyRefill || !system_texture_) return;
  // An upload carries only areas marked dirty, and a system copy unchanged since its last upload
  // has none; without this the re-made texture could stay empty.
  system_texture_->AddDirtyRect();
  UpdateTexture();
}

}  // namespace velmora
