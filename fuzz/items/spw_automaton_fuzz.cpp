// Feeds the sprite automaton parser hostile files of both versions, then
// walks the automaton it built with every event it knows and a few it does
// not, so that choices over damaged transition lists run too.
#include "engine/items/loader.h"
#include "engine/items/spw_automata.h"
#include "platform/win32/win32.h"
#include "fuzz/seeds.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

class MemoryLoader final : public CLoader {
 public:
  std::string contents;
  std::istream* Open(const char*, std::ios::openmode) override {
    auto s = std::make_unique<std::istringstream>(contents);
    std::istream* key = s.get();
    open_[key] = std::move(s);
    return key;
  }
  void Close(std::istream* stream) override { open_.erase(stream); }

 private:
  std::map<std::istream*, std::unique_ptr<std::istringstream>> open_;
};

}  // namespace

// Automata as sprite tools write them: every option, weighted and plain
// transitions, loops with counts, comments and quoted tokens.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  for (const char* text :
       {"; a sprite's states\r\n"
        "Idle \"1 10\" default notifystart notifyend {\r\n"
        "  go Walk\r\n"
        "  rest \"Idle 50\" rest \"Walk 50\"\r\n"
        "}\r\n"
        "Walk \"11 20\" \"loop 3\" notifyloop break {\r\n"
        "  default Idle\r\n"
        "  go \"Run 30\" go \"Walk 70\"\r\n"
        "}\r\n"
        "Run \"21 30\" loop { default Idle }\r\n"
        "Fly \"5 6\" \"loop -1\" { stop Idle }\r\n"
        "end\r\n",
        "A \"0 3\" default { default B }\nB \"4 4\" \"loop 2\" { default A, jump \"A 100\" }\nC \"7\" { }\n",
        "kept \"2 0\" loop default notifyend { default kept go \"nowhere 10\" }\n"}) {
    AddSeed(seeds, std::string(text));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryLoader loader;
  loader.contents.assign(reinterpret_cast<const char*>(data), size);
  win32::srand(static_cast<unsigned>(size));
  for (int32_t version = 1; version <= 2; ++version) {
    CSpwStateTable table;
    table["kept"].loopLast = -1;
    std::string defaultName;
    CSpwAnimationAutomata automaton;
    if (!automaton.Load("fuzz.au2", table, defaultName, &loader, version)) return 0;
    CSpwAnimationAutomata copy(automaton);
    CSpwAnimationAutomataState cursor;
    cursor.Bind(&copy);
    int steps = 0;
    for (const auto& [event, number] : copy.GetEvents()) {
      cursor.SetEvent(event);
      if (!cursor.Next()) cursor.Bind(&copy);
      if (++steps > 64) break;
    }
    cursor.SetEvent("no such event");
    cursor.Next();
    for (const auto& [name, state] : copy.GetStates()) {
      cursor.SetState(name);
      cursor.Next();
      if (++steps > 128) break;
    }
  }
  return 0;
}
