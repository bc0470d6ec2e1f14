// The combination tables and held-object records read back from saved data.
#include "game/core/combi_manager.h"
#include "game/core/object_entry.h"
#include "fuzz/seeds.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

uint32_t FixedClock() { return 123456; }

// A valid saved table: the game's rules with a pending and a committed
// combination. Odd inputs are laid over it as (position, byte) pairs, so the
// readers get past the counts to the records.
const std::vector<uint8_t>& ValidTables() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    SetObjectClock(&FixedClock);  // the seeds are made before any run sets it
    CCombiManager combi;
    combi.AddRule("Z", 0, "(A)", "{B}", "@Tools", "=", "[C]", nullptr);
    int32_t a = 0, b = 0;
    const int32_t first =
        combi.FindCombination(CObjectEntry("ToolMain", 5, 1), CObjectEntry("PetitePierre", 6, 2), a, b).id;
    combi.FindCombination(CObjectEntry("ToolCiseaux", 5, 3), CObjectEntry("CordeUsee", 6, 4), a, b);
    combi.GetFirstResult(first);
    combi.CommitCombination(first);
    char* text = nullptr;
    size_t length = 0;
    if (FILE* s = open_memstream(&text, &length)) {
      combi.Save(s);
      std::fclose(s);
      out.assign(text, text + length);
    }
    std::free(text);
    return out;
  }();
  return bytes;
}

}  // namespace

// The saved tables and a held-object record, each taken as it stands.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  std::vector<uint8_t> tables = ValidTables();
  tables.insert(tables.begin(), 0);
  AddSeed(seeds, std::move(tables));
  char* text = nullptr;
  size_t length = 0;
  if (FILE* s = open_memstream(&text, &length)) {
    std::fputc(0, s);
    CObjectEntry("CordeUsee", 6, 4).Write(s);
    std::fclose(s);
    AddSeed(seeds, std::vector<uint8_t>(text, text + length));
  }
  std::free(text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetObjectClock(&FixedClock);
  // fmemopen refuses an empty buffer; one spare byte keeps every input readable.
  // The first byte chooses: even, the rest is the data as it stands.
  std::vector<uint8_t> buffer(data + (size > 0 ? 1 : 0), data + size);
  if (size > 0 && (data[0] & 1)) {
    buffer = ValidTables();
    for (size_t n = 1; n + 2 < size; n += 3) {
      const size_t at = (static_cast<size_t>(data[n]) << 8 | data[n + 1]) % buffer.size();
      buffer[at] = data[n + 2];
    }
    // An input of even length also cuts the data short.
    if (size % 2 == 0) buffer.resize(buffer.size() - (data[size - 1] % 64) % buffer.size());
  }
  const size_t length = buffer.size();
  buffer.push_back(0);
  FILE* stream = fmemopen(buffer.data(), length, "rb");
  if (!stream) return 0;

  CCombiManager combi(CCombiManager::Tables::None);
  if (combi.Load(stream)) {
    // Walk, edit and save whatever was loaded.
    std::vector<int32_t> ids;
    for (const auto& entry : combi.GetPendingCombinations()) ids.push_back(entry.first);
    for (int32_t id : ids) {
      combi.GetNextResult(id);
      for (int n = 0; n < 64 && combi.GetNextResult(id).kind != SCombiStep::kEnd; ++n) {
      }
      for (SCombiStep s = combi.GetFirstResult(id); s.kind != SCombiStep::kEnd; s = combi.GetNextResult(id)) {
      }
      combi.GetRuleName(id);
      combi.IsCombinationComplete(id);
      combi.ExtendCombination(id, CObjectEntry("X", 0, 1));
      combi.CommitCombination(id);
    }
    for (const auto& entry : combi.GetCommittedCombinations()) ids.push_back(entry.first);
    for (int32_t id : ids) combi.UndoCombination(CObjectEntry("Y", 0, id));
    int32_t a = 0, b = 0;
    combi.FindCombination(CObjectEntry("A", 0, 1), CObjectEntry("B", 0, 2), a, b);
    if (FILE* sink = std::fopen("/dev/null", "wb")) {
      combi.Save(sink);
      std::fclose(sink);
    }
  }
  std::rewind(stream);
  CObjectEntry record;
  record.Read(stream);
  std::fclose(stream);
  SetObjectClock(nullptr);
  return 0;
}
