// Fuzzes a save slot and its companion through the steps of a load. The input describes the
// pair: the slot record's generation, its place fields and bytes of its state, the file cut short
// or missing; the companion's chunks either raw bytes or a scene list and a backlog packed as a
// save packs them, a trailer of the slot's generation, of another or none, a cut, and whether the
// companion lies under its own name, under the companion's name, both or neither. The read must
// take the pair exactly when the slot is whole and a companion of its generation is there (a slot
// without a generation: a companion without a trailer), leave everything as it was when it
// refuses, and what it loads must be usable after the replay and the settling: snapshot and
// backlog fields in range. The folder holds no script, so a replay from a snapshot fails and puts
// the loaded state back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "fuzz_folder.h"
#include "base/ustring.h"
#include "files/lzss.h"
#include "files/paths.h"
#include "saves/save_slots.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "story/history.h"
#include "script/vm_state.h"

using namespace velmora;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string& Folder() { return fuzz::StartFolder("save-slot"); }

// Reads the input front to back; past its end every value is 0.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
  Bytes Take(size_t n) {
    n = std::min(n, size - at);
    Bytes b(data + at, data + at + n);
    at += n;
    return b;
  }
};

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutPacked(Bytes& out, const void* data, uint32_t size) {
  std::vector<uint8_t> packed(LzssMaxPackedSize(size));
  uint32_t n = 0;
  auto state = std::make_unique<LzssState>();
  LzssEncode(static_cast<const uint8_t*>(data), packed.data(), size, &n, *state);
  Put32(out, n);
  out.insert(out.end(), packed.begin(), packed.begin() + n);
}

// A few bytes of the input written over `target` at offsets the input chooses.
void Patch(Input& in, void* target, size_t size) {
  const int count = in.U8() % 8;
  for (int i = 0; i < count; ++i) static_cast<uint8_t*>(target)[in.U16() % size] = in.U8();
}

Bytes Trailer(uint32_t generation) {
  Bytes t = {'S', 'A', 'V', 'E', 'G', 'E', 'N', '1'};
  Put32(t, generation);
  Put32(t, ~generation);
  return t;
}

// The generation a file's trailer names, as the format defines it; 0 for none.
uint32_t TrailerOf(const Bytes& file) {
  if (file.size() < kCompanionTrailerSize) return 0;
  const uint8_t* t = file.data() + file.size() - kCompanionTrailerSize;
  if (std::memcmp(t, "SAVEGEN1", 8) != 0) return 0;
  uint32_t g = 0, c = 0;
  std::memcpy(&g, t + 8, 4);
  std::memcpy(&c, t + 12, 4);
  return c == ~g ? g : 0;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t Measure(std::u16string_view text, const VmStateBlock& /*state*/) {
  return static_cast<int32_t>(text.size() / 20 + 1) * 30;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string slot_path = Folder() + "/save001.sav";
  const std::string companion_path = Folder() + "/save001.dat";
  const std::string pending_path = companion_path + ".new";
  static const bool hooked = [] {
    SetHistoryMeasure(Measure);
    return true;
  }();
  (void)hooked;
  Input in{data, size};
  const uint8_t flags = in.U8();

  // The slot file.
  auto record = std::make_unique<SaveSlotRecord>();
  std::memset(record.get(), 0, sizeof(SaveSlotRecord));
  const uint32_t generation = (flags & 1) ? 0 : in.U32() | 1;
  record->GenerationLow = static_cast<uint16_t>(generation);
  record->GenerationHigh = static_cast<uint16_t>(generation >> 16);
  record->SceneIndex = static_cast<int16_t>(in.U16());
  record->ScriptNo = in.U16();
  record->Position = in.U32();
  record->State.AtChoice = in.U8() & 1;
  Patch(in, &record->State, sizeof(VmStateBlock));
  Bytes slot(reinterpret_cast<const uint8_t*>(record.get()),
             reinterpret_cast<const uint8_t*>(record.get()) + kSaveSlotRecordSize);
  const int slot_mode = (flags >> 1) & 3;
  if (slot_mode == 1) slot.resize(in.U16() % kSaveSlotRecordSize);
  if (slot_mode == 2) slot.resize(slot.size() + in.U8(), 0xA5);

  // The companion's chunks.
  Bytes chunks;
  if (flags & 8) {
    const uint32_t scenes = in.U8() % 5;
    Put32(chunks, scenes);
    if (scenes != 0) {
      std::vector<VmStateBlock> states(scenes);
      std::memset(states.data(), 0, scenes * sizeof(VmStateBlock));
      Patch(in, states.data(), scenes * sizeof(VmStateBlock));
      PutPacked(chunks, states.data(), scenes * kVmStateSize);
    }
    const uint32_t lines = in.U8() % 4;
    if (lines != 0) {
      std::vector<HistoryRecord> records(lines);
      std::memset(records.data(), 0, lines * sizeof(HistoryRecord));
      Patch(in, records.data(), lines * sizeof(HistoryRecord));
      Put32(chunks, in.U32());
      Put32(chunks, lines);
      PutPacked(chunks, records.data(), lines * kHistoryRecordSize);
    }
  } else {
    chunks = in.Take(in.U16());
  }
  Bytes companion = chunks;
  const int trailer_mode = (flags >> 4) & 3;
  if (trailer_mode == 0) {
    const Bytes t = Trailer(generation);
    companion.insert(companion.end(), t.begin(), t.end());
  } else if (trailer_mode == 1) {
    const Bytes t = Trailer(in.U32());
    companion.insert(companion.end(), t.begin(), t.end());
  } else if (trailer_mode == 3 && !companion.empty()) {
    const Bytes t = Trailer(generation);
    companion.insert(companion.end(), t.begin(), t.end());
    companion[in.U16() % companion.size()] ^= static_cast<uint8_t>(1u << (in.U8() & 7));
  }
  if (flags & 0x40) companion.resize(in.U16() % (companion.size() + 1));
  // Where it lies: the other place may hold another companion, the rest of the input.
  const uint8_t where = in.U8() % 4;  // 0 its name, 1 its own name, 2 both, 3 neither
  Bytes other = in.Take(size);

  std::error_code ec;
  std::filesystem::remove(slot_path, ec);
  std::filesystem::remove(companion_path, ec);
  std::filesystem::remove(pending_path, ec);
  if (slot_mode != 3) WriteFile(slot_path, slot);
  const Bytes* at_name = where == 0 || where == 2 ? &companion : where == 1 ? &other : nullptr;
  const Bytes* at_own = where == 1 || where == 2 ? &companion : where == 0 ? &other : nullptr;
  if (at_name) WriteFile(companion_path, *at_name);
  if (at_own) WriteFile(pending_path, *at_own);

  // Whether the load must take the pair.
  const bool whole_slot = slot_mode != 3 && slot.size() >= kSaveSlotRecordSize;
  bool loads = false;
  if (whole_slot && generation == 0) loads = at_name && TrailerOf(*at_name) == 0;
  if (whole_slot && generation != 0)
    loads = (at_own && TrailerOf(*at_own) == generation) || (at_name && TrailerOf(*at_name) == generation);

  // Live state to be kept by a refused load.
  std::memset(&VmState, 0, sizeof VmState);
  VmState.Locals[0] = 0x5EED;
  TheSceneList.Clear();
  VmStateBlock marker{};
  marker.ScriptNo = 777;
  TheSceneList.Push(marker);
  TheHistory.Clear();
  HistoryRecord line{};
  line.ScriptNo = 777;
  TheHistory.Records.push_back(line);
  TitleReturnRequest = 0;
  const VmStateBlock before = VmState;

  LoadedSave save;
  const int32_t r = ReadSavedGame(Utf8ToUtf16(slot_path), &save);
  if (r != 0 && r != 2 && r != 3) std::abort();
  if ((r == 0) != loads) std::abort();
  if (r != 0) {
    if (std::memcmp(&VmState, &before, sizeof VmState) != 0) std::abort();
    if (TheSceneList.Count() != 1 || TheSceneList.Entries[0].ScriptNo != 777) std::abort();
    if (TheHistory.Records.size() != 1 || TheHistory.Records[0].ScriptNo != 777) std::abort();
    if (save.Record) std::abort();  // nothing to replay
    return 0;
  }
  // What loaded is usable: the replay starts from a snapshot of the list or from none.
  if (!save.Record || save.Scene < -1 || save.Scene >= TheSceneList.Count()) std::abort();
  ReplayToSavedPlace(save);
  SettleLoadedState(*save.Record);
  if (VmState.PlayTime > kPlayTimeCap) std::abort();
  if (static_cast<uint64_t>(TheSceneList.Count()) * kVmStateSize > (companion.size() + other.size()) * 9ull) std::abort();
  for (const HistoryRecord& rec : TheHistory.Records)
    if (rec.VoiceCount > kHistoryVoices || rec.Name[kHistoryNameUnits - 1] != 0 ||
        rec.Text[kHistoryTextUnits - 1] != 0)
      std::abort();
  for (const VmStateBlock& state : TheSceneList.Entries) {
    const StageSnapshot s = ReadStageSnapshot(state);
    for (const LayerRecord& layer : s.Layers) {
      PartRecord part;
      if (UnpackLayerRecord(part, layer) != 0 && part.used != 0) std::abort();
      if (!IsStageSlotUsable(part.slot)) std::abort();
    }
  }
  return 0;
}
