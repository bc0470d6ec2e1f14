// Random sequences of the card database's operations, as a filling script and
// a browsing script could drive them: handles from a small range so that
// chapters, sub-chapters and cards are added again, cleared and looked up
// while the order sequences point into the maps.
#include "engine/files/database.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/seeds.h"

// Operations of four bytes (operation, chapter, sub-chapter, card): a filling
// script's chapters, sub-chapters and cards, then a browse through them with
// the link texts built on the way, and the same again after a clear.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  std::vector<uint8_t> fill, browse;
  auto op = [](std::vector<uint8_t>& to, uint8_t code, uint8_t chapter, uint8_t sub, uint8_t card) {
    to.insert(to.end(), {code, chapter, sub, card});
  };
  for (uint8_t chapter = 0; chapter < 3; ++chapter) {
    op(fill, 0, chapter, 0, chapter);
    for (uint8_t sub = 0; sub < 3; ++sub) op(fill, 1, chapter, sub, uint8_t(chapter + sub));
  }
  for (uint8_t card = 0; card < 8; ++card) op(fill, 2, card % 3, card % 3, uint8_t(card & 3));
  op(fill, 2, 1, 1, 6);  // a card whose record is missing
  for (uint8_t n = 0; n < 4; ++n) {
    op(browse, 3, 0, 0, n);
    op(browse, 4, n, n, 0);
    op(browse, 5, 0, 0, n);
    op(browse, 6, 0, 0, n);
    op(browse, 7, n, n % 3, 0);
    op(browse, 8, 0, 0, 0);
    op(browse, 9, n, 0, 0);
    op(browse, 10, n, n, 0);
  }
  std::vector<uint8_t> seed = fill;
  seed.insert(seed.end(), browse.begin(), browse.end());
  AddSeed(seeds, seed);
  op(seed, 11, 0, 0, 0);  // a clear, then the browse on the emptied database
  seed.insert(seed.end(), browse.begin(), browse.end());
  AddSeed(seeds, std::move(seed));
}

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
