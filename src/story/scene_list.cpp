// The scene list and its chunk of the companion file.
#include "story/scene_list.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/log.h"
#include "files/async_file.h"
#include "files/cfile.h"
#include "files/lzss.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "story/stage_snapshot.h"

namespace velmora {

// Keeps the interpreter states that snapshots record, and writes them to and reads them from the
// companion file. Entries, Contexts and Pending run in parallel by index, but the last two may be
// shorter, so they are read through ContextAt and PendingAt. The states form one packed chunk read
// from the file's current position; contexts and full-screen pages are unpacked blocks found by a
// footer at the very end. Each tail reader cuts its block off, so the block queued last must be
// read first. AdoptContexts then joins both to the loaded states, so it comes after LoadSceneList.
CSceneList TheSceneList;

namespace {

constexpr const char16_t* kLoadFailed = u"CSceneList::LoadSceneList >> データが読み込めません";

// LZSS turns every 2 packed bytes into at most 18 (plus one flag byte per 8 items), so n packed
// bytes never unpack to more than 9 n.
constexpr uint64_t kLzssMaxExpansion = 9;

}  // namespace

void CSceneList::Clear() {
  Entries.clear();
  Contexts.clear();
  Pending.clear();
}

// Adds one state with its optional context and pending record under the same new index. Returns 0,
// or 1 when the vectors cannot grow.
int32_t CSceneList::Push(const VmStateBlock& state, const SnapshotContext* context, bool continue_page,
                         const HistoryRecord* pending, bool page_start) {
  try {
    // Entries filled by other means have no context.
    Contexts.resize(Entries.size());
    // Room for the new element is reserved before the state goes in, so the emplace_back calls
    // below never have to grow these vectors and Entries is the last to change. With 3 loaded
    // states and no contexts, the resize first adds 3 empty ones and the new context lands at
    // index 3, beside its state.
    Contexts.reserve(Entries.size() + 1);
    Pending.resize(Entries.size());
    Pending.reserve(Entries.size() + 1);
    Entries.push_back(state);
  } catch (const std::bad_alloc&) {
    Log(u"PushSceneSnapshot >> メモリが確保できません");
    return 1;
  }
  VmStateBlock& kept = Entries.back();
  // The copied state may still carry the two request bits of an earlier snapshot, so both are
  // cleared before being set from the arguments. The other bits of MessageContinued stay as they
  // were.
  kept.MessageContinued = static_cast<uint8_t>((kept.MessageContinued & ~(kSnapshotContinuesPage | kSnapshotStartsPage)) |
                                               (continue_page ? kSnapshotContinuesPage : 0) |
                                               (page_start ? kSnapshotStartsPage : 0));
  if (context) Contexts.emplace_back(*context);
  else Contexts.emplace_back();
  if (pending) Pending.emplace_back(*pending);
  else Pending.emplace_back();
  return 0;
}

// Each vector is tested on its own because the side vectors may be shorter than Entries, and a
// plain resize would lengthen them. A count beyond the end changes nothing.
void CSceneList::KeepFirst(size_t count) {
  if (count < Entries.size()) Entries.resize(count);
  if (count < Contexts.size()) Contexts.resize(count);
  if (count < Pending.size()) Pending.resize(count);
}

// Null stands for an index out of range, a state without a slot here, or an empty slot. The
// pointer leads into the vector, so a later Push, cut or load may invalidate it.
const SnapshotContext* CSceneList::ContextAt(size_t index) const {
  if (index >= Entries.size() || index >= Contexts.size() || !Contexts[index]) return nullptr;
  return &*Contexts[index];
}

const HistoryRecord* CSceneList::PendingAt(size_t index) const {
  if (index >= Entries.size() || index >= Pending.size() || !Pending[index]) return nullptr;
  return &*Pending[index];
}

int32_t CSceneList::SaveSceneList(CAsyncFile& writer) const {
  if (writer.Busy.load()) return 3;
  // The second callable empties the writer's whole block list, including blocks queued before this
  // chunk.
  return QueueSceneListChunk(
      Entries, [&writer](const void* data, uint32_t size, uint8_t pack) { return writer.AddData(data, size, pack); },
      [&writer] { writer.Blocks.clear(); });
}

void LogSceneListQueueFailure(uint32_t count, bool too_large) {
  if (too_large) Log(u"CSceneList::SaveSceneList >> %u snapshots do not fit one block", count);
  else Log(u"CSceneList::SaveSceneList >> the snapshots cannot be queued; the companion file is not written");
}

// Returns 0 when the states are loaded or the stored count is 0, and 2 on failure with the list
// left empty. Contexts and Pending stay empty even on success.
int32_t CSceneList::LoadSceneList(CFile& file) {
  Clear();
  auto fail = [this]() {
    Log(kLoadFailed);
    Clear();
    return 2;
  };
  uint32_t count = 0;
  uint32_t got = 0;
  if (file.Read(sizeof(count), &count, &got) != 0 || got != sizeof(count)) return fail();
  // For an empty list only the count is consumed; no packed size is read after it.
  if (count == 0) return 0;
  uint32_t packed = 0;
  if (file.Read(sizeof(packed), &packed, &got) != 0 || got != sizeof(packed)) return fail();

  // Untrusted sizes: the packed bytes must lie in the file and be able to unpack to the states,
  // before anything is allocated (64-bit arithmetic, so no product wraps).
  const uint64_t position = file.Tell();
  const uint64_t left = file.Size > position ? file.Size - position : 0;
  const uint64_t unpacked = static_cast<uint64_t>(count) * kVmStateSize;
  // 100 packed bytes can give at most 900, so a count asking for more is refused here. The
  // separate 32-bit limit is needed because the decoder takes its output size as a uint32_t, while
  // nine times the packed size can exceed that.
  if (packed == 0 || packed > left || unpacked > static_cast<uint64_t>(packed) * kLzssMaxExpansion ||
      unpacked > UINT32_MAX)
    return fail();

  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[packed]);
  std::unique_ptr<LzssState> state(new (std::nothrow) LzssState);
  if (!data || !state) return fail();
  try {
    // The vector gets its full length first because the decoder writes straight into its storage.
    Entries.assign(count, VmStateBlock{});
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (file.Read(packed, data.get(), &got) != 0 || got != packed) return fail();
  // The decoder never reads past the packed bytes; a stream too short for every state leaves
  // the list empty rather than holding half-filled states.
  if (LzssDecode(reinterpret_cast<uint8_t*>(Entries.data()), data.get(), packed, *state,
                 static_cast<uint32_t>(unpacked)) != 0)
    return fail();
  return 0;
}

namespace {

// The block as written now, each entry's running animations after its globals, and the block of
// the saves made before the animations were kept (read, with none running).
constexpr uint8_t kContextsMark[8] = {'S', 'C', 'E', 'N', 'E', 'C', 'X', '2'};
constexpr uint8_t kContextsMarkWithoutAnimations[8] = {'S', 'C', 'E', 'N', 'E', 'C', 'X', '1'};
// Per layer: the u32 frames of the zoom, the rotation and the move, the f32 scales, the u16
// angle, the i16 x and y, and two reserved zero bytes.
constexpr uint32_t kAnimationBytes = 3 * 4 + 2 * 4 + 4 * 2;
// A u32 known flag, the u32 generator state, then the globals at 4 bytes each. The animations
// follow these, so the older entry is a prefix of the newer one and the same offsets read both.
constexpr uint32_t kContextBytesWithoutAnimations = 4 + 4 + 4 * kGlobalCount;
constexpr uint32_t kContextBytes = kContextBytesWithoutAnimations + kAnimatedLayerCount * kAnimationBytes;
constexpr uint32_t kContextsFooter = 4 + sizeof kContextsMark;

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t FloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
float BitsFloat(uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Fills 26 of the 28 bytes of each layer. The two reserved ones are skipped, so the caller must
// hand over zeroed memory.
void PutAnimations(uint8_t* p, const LayerAnimationsLeft (&animations)[kAnimatedLayerCount]) {
  for (const LayerAnimationsLeft& a : animations) {
    for (int k = 0; k < 3; ++k) WriteU32(p + 4 * k, a.Frames[k]);
    WriteU32(p + 12, FloatBits(a.ScaleX));
    WriteU32(p + 16, FloatBits(a.ScaleY));
    PutU16(p + 20, a.Angle);
    PutU16(p + 22, static_cast<uint16_t>(a.X));
    PutU16(p + 24, static_cast<uint16_t>(a.Y));
    p += kAnimationBytes;
  }
}
// False for values no animation ends on (a scale that is no number, an angle of a turn or more):
// a damaged block.
bool GetAnimations(const uint8_t* p, LayerAnimationsLeft (&animations)[kAnimatedLayerCount]) {
  for (LayerAnimationsLeft& a : animations) {
    for (int k = 0; k < 3; ++k) a.Frames[k] = ReadU32(p + 4 * k);
    a.ScaleX = BitsFloat(ReadU32(p + 12));
    a.ScaleY = BitsFloat(ReadU32(p + 16));
    a.Angle = ReadU16(p + 20);
    // The cast back restores the sign: -5 is stored as 65531 and becomes -5 again.
    a.X = static_cast<int16_t>(ReadU16(p + 22));
    a.Y = static_cast<int16_t>(ReadU16(p + 24));
    if (!std::isfinite(a.ScaleX) || !std::isfinite(a.ScaleY) || a.Angle >= 360) return false;
    p += kAnimationBytes;
  }
  return true;
}

}  // namespace

// Queues one fixed-size entry per state, then the count and the mark. With no states nothing is
// queued and the result is still 0; 3 means a busy writer, too large a block or no memory.
int32_t CSceneList::SaveSceneContexts(CAsyncFile& writer) const {
  if (Entries.empty()) return 0;
  if (writer.Busy.load()) return 3;
  const uint64_t bytes = uint64_t{kContextBytes} * Entries.size() + kContextsFooter;
  if (bytes > UINT32_MAX) return 3;
  std::vector<uint8_t> block;
  try {
    block.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return 3;
  }
  uint8_t* p = block.data();
  // The pointer advances in the loop header, so the continue below still steps over a whole entry,
  // and after the loop it stands at the footer.
  for (size_t i = 0; i < Entries.size(); ++i, p += kContextBytes) {
    const SnapshotContext* c = ContextAt(i);
    if (!c) continue;  // all zero: not known
    WriteU32(p, 1);
    WriteU32(p + 4, c->RandomState);
    for (uint32_t g = 0; g < kGlobalCount; ++g) WriteU32(p + 8 + 4 * g, static_cast<uint32_t>(c->Globals[g]));
    PutAnimations(p + kContextBytesWithoutAnimations, c->Animations);
  }
  WriteU32(p, static_cast<uint32_t>(Entries.size()));
  std::memcpy(p + 4, kContextsMark, sizeof kContextsMark);
  // Queued unpacked, since the reader finds the start by counting back from the end of the file
  // with the entry size.
  return writer.AddData(block.data(), static_cast<uint32_t>(block.size()), 0) == 0 ? 0 : 3;
}

// Returns 0 both when the block was read and when there is none; an empty `out` tells the second
// case. Damage gives 2 and an empty `out`. On these returns the file is sought back to its start
// for the next reader.
int32_t CSceneList::ReadSceneContexts(CFile& file, std::vector<std::optional<SnapshotContext>>* out) {
  out->clear();
  const uint32_t size = file.Size;
  if (size < kContextsFooter) return 0;
  uint8_t footer[kContextsFooter];
  uint32_t got = 0;
  const bool read = file.Seek(size - kContextsFooter) == 0 && file.Read(kContextsFooter, footer, &got) == 0 &&
                    got == kContextsFooter;
  // The read result is tested first because a failed read leaves the footer bytes unset.
  const bool animations = read && std::memcmp(footer + 4, kContextsMark, sizeof kContextsMark) == 0;
  const bool marked = animations || (read && std::memcmp(footer + 4, kContextsMarkWithoutAnimations,
                                                         sizeof kContextsMarkWithoutAnimations) == 0);
  if (!marked) {
    file.Seek(0);
    return 0;
  }
  auto fail = [&file, out]() {
    Log(u"CSceneList::ReadSceneContexts >> the snapshots' generator states are damaged; replays start from the first");
    out->clear();
    file.Seek(0);
    return 2;
  };
  // Untrusted count: the block must lie in the file before anything is allocated.
  const uint32_t count = ReadU32(footer);
  const uint32_t entry = animations ? kContextBytes : kContextBytesWithoutAnimations;
  const uint64_t bytes = uint64_t{count} * entry;
  if (count == 0 || bytes > size - kContextsFooter) return fail();
  const uint32_t start = static_cast<uint32_t>(size - kContextsFooter - bytes);
  std::vector<uint8_t> block;
  try {
    block.resize(static_cast<size_t>(bytes));
    out->resize(count);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (file.Seek(start) != 0 || file.Read(static_cast<uint32_t>(bytes), block.data(), &got) != 0 || got != bytes)
    return fail();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = block.data() + size_t{i} * entry;
    const uint32_t known = ReadU32(p);
    // Only 0 and 1 are ever written here, so a larger value means the entries are damaged or out
    // of step.
    if (known > 1) return fail();
    if (known == 0) continue;
    // Its page stays at the default until AdoptContexts fills it, and so do its animations when
    // the block is of the older form.
    SnapshotContext c;
    c.RandomState = ReadU32(p + 4);
    for (uint32_t g = 0; g < kGlobalCount; ++g) c.Globals[g] = static_cast<int32_t>(ReadU32(p + 8 + 4 * g));
    if (animations && !GetAnimations(p + kContextBytesWithoutAnimations, c.Animations)) return fail();
    (*out)[i] = c;
  }
  // Cutting the file at the block's start puts whatever precedes it at the end, where the next
  // tail reader looks for its footer. If the cut fails, the contexts just read are dropped too.
  if (file.LimitTo(start) != 0) return fail();
  file.Seek(0);
  return 0;
}

namespace {

constexpr uint8_t kPagesMark[8] = {'S', 'C', 'E', 'N', 'E', 'P', 'G', '1'};
// The body's byte length, the entry count and the mark, 16 bytes in all. The length has to be
// stored because pages vary in size, so the count alone cannot give the start.
constexpr uint32_t kPagesFooter = 4 + 4 + sizeof kPagesMark;
constexpr uint32_t kPageHeadBytes = 4 + 5 * 4 + 4;
constexpr uint32_t kPageStepHeadBytes = 1 + 1 + 2 + 4;

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  WriteU32(out.data() + at, v);
}

// An unknown page takes 4 bytes, a lone zero. A known one takes 28 bytes plus its steps, each 8
// bytes and 2 per text unit: one step with 3 units makes 28 + 8 + 6 = 42.
void AppendPage(std::vector<uint8_t>& out, const FullScreenPageLog* page) {
  if (!page || !page->Known) {
    AppendU32(out, 0);
    return;
  }
  AppendU32(out, 1);
  for (int32_t v : {page->Start.Height, page->Start.OriginX, page->Start.OriginY, page->Start.RunEndX,
                    page->Start.RunEndY})
    AppendU32(out, static_cast<uint32_t>(v));
  AppendU32(out, static_cast<uint32_t>(page->Steps.size()));
  for (const FullScreenPageStep& step : page->Steps) {
    out.push_back(static_cast<uint8_t>(step.kind));
    // Bit 0 is continued and bit 1 centred, which is why ReadPage refuses flags above 3.
    out.push_back(static_cast<uint8_t>((step.continued ? 1 : 0) | (step.centred ? 2 : 0)));
    out.push_back(static_cast<uint8_t>(step.lines));
    out.push_back(static_cast<uint8_t>(step.lines >> 8));
    AppendU32(out, static_cast<uint32_t>(step.text.size()));
    for (char16_t u : step.text) {
      out.push_back(static_cast<uint8_t>(u));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
}

// One entry's page from `p` (`left` bytes there); false for damage. `used` gets its size.
bool ReadPage(const uint8_t* p, size_t left, FullScreenPageLog* page, size_t* used) {
  if (left < 4) return false;
  const uint32_t known = ReadU32(p);
  if (known > 1) return false;
  *page = FullScreenPageLog{};
  if (known == 0) {
    *used = 4;
    return true;
  }
  if (left < kPageHeadBytes) return false;
  page->Known = true;
  page->Start.Height = static_cast<int32_t>(ReadU32(p + 4));
  page->Start.OriginX = static_cast<int32_t>(ReadU32(p + 8));
  page->Start.OriginY = static_cast<int32_t>(ReadU32(p + 12));
  page->Start.RunEndX = static_cast<int32_t>(ReadU32(p + 16));
  page->Start.RunEndY = static_cast<int32_t>(ReadU32(p + 20));
  const uint32_t steps = ReadU32(p + 24);
  if (steps > kMaxPageLogSteps) return false;
  size_t at = kPageHeadBytes;
  for (uint32_t i = 0; i < steps; ++i) {
    // `at` never passes `left`, as each advance is checked first, so this unsigned subtraction
    // cannot wrap.
    if (left - at < kPageStepHeadBytes) return false;
    FullScreenPageStep step;
    const uint8_t kind = p[at], flags = p[at + 1];
    // Checked before the cast, so that no value outside the enumeration reaches the step.
    if (kind > FullScreenPageStep::NewPage || flags > 3) return false;
    step.kind = static_cast<FullScreenPageStep::Kind>(kind);
    step.continued = (flags & 1) != 0;
    step.centred = (flags & 2) != 0;
    step.lines = ReadU16(p + at + 2);
    const uint32_t units = ReadU32(p + at + 4);
    at += kPageStepHeadBytes;
    // Dividing the bytes left avoids a product that could overflow: with 7 bytes left, 3 units
    // pass and 4 are refused.
    if (units > kMaxPageLogTextUnits || (left - at) / 2 < units) return false;
    step.text.resize(units);
    for (uint32_t u = 0; u < units; ++u) step.text[u] = static_cast<char16_t>(ReadU16(p + at + 2 * u));
    at += 2 * size_t{units};
    page->Steps.push_back(std::move(step));
  }
  *used = at;
  return true;
}

}  // namespace

// Queues a block only if at least one state has a known page with steps. Then each state gets an
// entry, even an unknown one, because the reader matches pages to states by position alone.
int32_t CSceneList::SaveScenePages(CAsyncFile& writer) const {
  bool any = false;
  for (size_t i = 0; i < Entries.size() && !any; ++i) {
    const SnapshotContext* c = ContextAt(i);
    any = c && c->Page.Known && !c->Page.Steps.empty();
  }
  if (!any) return 0;
  if (writer.Busy.load()) return 3;
  std::vector<uint8_t> block;
  try {
    for (size_t i = 0; i < Entries.size(); ++i) {
      const SnapshotContext* c = ContextAt(i);
      AppendPage(block, c ? &c->Page : nullptr);
    }
    if (block.size() > UINT32_MAX - kPagesFooter) return 3;
    // Taken before the footer is appended, so the length covers the entries only.
    const uint32_t body = static_cast<uint32_t>(block.size());
    AppendU32(block, body);
    AppendU32(block, static_cast<uint32_t>(Entries.size()));
    block.insert(block.end(), std::begin(kPagesMark), std::end(kPagesMark));
  } catch (const std::bad_alloc&) {
    return 3;
  }
  return writer.AddData(block.data(), static_cast<uint32_t>(block.size()), 0) == 0 ? 0 : 3;
}

int32_t CSceneList::ReadScenePages(CFile& file, std::vector<FullScreenPageLog>* out) {
  out->clear();
  const uint32_t size = file.Size;
  if (size < kPagesFooter) return 0;
  uint8_t footer[kPagesFooter];
  uint32_t got = 0;
  if (file.Seek(size - kPagesFooter) != 0 || file.Read(kPagesFooter, footer, &got) != 0 || got != kPagesFooter ||
      std::memcmp(footer + 8, kPagesMark, sizeof kPagesMark) != 0) {
    file.Seek(0);
    return 0;
  }
  auto fail = [&file, out]() {
    Log(u"CSceneList::ReadScenePages >> the full-screen pages of the snapshots are damaged; they are not used");
    out->clear();
    file.Seek(0);
    return 2;
  };
  // Untrusted sizes: the block must lie in the file, and every entry must fit in it, before
  // anything is allocated for the entries.
  const uint32_t body = ReadU32(footer);
  const uint32_t count = ReadU32(footer + 4);
  // An entry takes at least 4 bytes, so a body of 20 can hold no more than 5. This bounds the
  // resize of `out` below.
  if (count == 0 || body > size - kPagesFooter || count > body / 4) return fail();
  const uint32_t start = size - kPagesFooter - body;
  std::vector<uint8_t> block;
  try {
    block.resize(body);
    out->resize(count);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (file.Seek(start) != 0 || file.Read(body, block.data(), &got) != 0 || got != body) return fail();
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    size_t used = 0;
    if (!ReadPage(block.data() + at, block.size() - at, &(*out)[i], &used)) return fail();
    at += used;
  }
  // The entries must use up the body exactly; bytes left over mean that the count or a length is
  // wrong.
  if (at != block.size() || file.LimitTo(start) != 0) return fail();
  file.Seek(0);
  return 0;
}

// Joins the tail blocks to the loaded states by index. Contexts of another count are refused
// whole, and the pages with them, since a page is stored inside its context; pages of another
// count are dropped alone.
void CSceneList::AdoptContexts(std::vector<std::optional<SnapshotContext>> contexts,
                               std::vector<FullScreenPageLog> pages) {
  if (contexts.empty()) return;
  if (contexts.size() != Entries.size()) {
    Log(u"CSceneList::AdoptContexts >> %u snapshot states for %u snapshots; they are not used",
        static_cast<uint32_t>(contexts.size()), static_cast<uint32_t>(Entries.size()));
    return;
  }
  if (!pages.empty() && pages.size() != contexts.size()) {
    Log(u"CSceneList::AdoptContexts >> %u full-screen pages for %u snapshots; they are not used",
        static_cast<uint32_t>(pages.size()), static_cast<uint32_t>(contexts.size()));
    pages.clear();
  }
  // A page whose state has no context has nowhere to go and is left out.
  for (size_t i = 0; i < pages.size(); ++i)
    if (contexts[i]) contexts[i]->Page = std::move(pages[i]);
  Contexts = std::move(contexts);
}

// The globals, animations, pending record and continuation flags come from the live program, not
// from `state`, so call this while they still belong to that state.
void PushSceneSnapshot(const VmStateBlock& state, const FullScreenPageLog* page) {
  SnapshotContext context = CaptureSnapshotContext(SystemData.Globals);
  CaptureRunningAnimations(PartsTable.data(), context.Animations);
  if (page) context.Page = *page;
  TheSceneList.Push(state, &context, TextContinueOnce != 0, &PendingHistoryRecord, NvlPageStart != 0);
}

// Reads the request and clears its bit, so a second call on the same state returns false. The
// page-start bit is untouched, and the two requests can be taken in either order.
bool TakeSnapshotContinueRequest(VmStateBlock& restored) {
  const bool pending = (restored.MessageContinued & kSnapshotContinuesPage) != 0;
  restored.MessageContinued = static_cast<uint8_t>(restored.MessageContinued & ~kSnapshotContinuesPage);
  return pending;
}

bool TakeSnapshotPageStartRequest(VmStateBlock& restored) {
  const bool pending = (restored.MessageContinued & kSnapshotStartsPage) != 0;
  restored.MessageContinued = static_cast<uint8_t>(restored.MessageContinued & ~kSnapshotStartsPage);
  return pending;
}

void PushLiveSceneSnapshot(const FullScreenPageLog* page) {
  VmStateBlock kept;
  // The pictures taken away are forgotten in this copy, so the running interpreter's own state is
  // left as it is.
  std::memcpy(&kept, &VmState, sizeof kept);
  ForgetPicturesTakenAway(kept, PartsTable.data());
  PushSceneSnapshot(kept, page);
}

}  // namespace velmora
