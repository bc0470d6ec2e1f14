// Random sequences of the card database's operations, as a filling script and
// a browsing script could drive them: handles from a small range so that
// chapters, sub-chapters and cards are added again, cleared and looked up
// while the order sequences point into the maps.
#include "engine/files/database.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDataBase db;
  size_t at = 0;
  auto next = [&]() -> uint32_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    const uint32_t op = next() % 12;
    const uint32_t a = next() % 6, b = next() % 4, c = next() % 8;
    std::unique_ptr<char[]> text;
    switch (op) {
      case 0: db.AddChapter(a, static_cast<int32_t>(c)); break;
      case 1: db.AddSubChapter(a, b, static_cast<int32_t>(c)); break;
      case 2: {
        CCard card;
        card.chapter = a;
        card.subChapter = b;
        card.linked = static_cast<uint8_t>(c & 1);
        db.AddCard(c, (c & 4) ? nullptr : &card);
        break;
      }
      case 3: db.SetCurChapterByIndex(c); break;
      case 4: db.SetCurSubChapterByHandle(a, b); break;
      case 5: db.SetCurCardByHandle(c); break;
      case 6: db.BuildSubChapterLinkText(c, text); break;
      case 7: db.BuildCardLinkText(a, b, text); break;
      case 8: db.GetNextCardByHandle(); db.GetPrevCardByHandle(); break;
      case 9: db.GetCurSubChapterHandle(); db.GetChapterByHandle(a); break;
      case 10: db.GetChapterName(a); db.GetSubChapterName(a, b); break;
      default: db.Clear(); break;
    }
  }
  return 0;
}
