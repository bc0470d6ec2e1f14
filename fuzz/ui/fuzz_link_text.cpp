// Link-text markup: "@n[words]" and "_n[words]" links taken out of a text,
// with single-byte and double-byte code pages.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/link_text_item.h"
#include "fuzz/seeds.h"

// Texts as our tests and data write them.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  for (const char* text : {"@12[The harbour]\r\n@13[The lighthouse]\r\n", "@1[Known]\r\n_21[Secret]\r\n@3[Other]",
                           "@7[go north then south to the harbour]\r\n@8[stay]", "@5[a]@6[b]",
                           "see @42[the [old] map] and _7[more]"})
    AddSeed(seeds, std::string(1, '\0') + text);
  AddSeed(seeds, std::string(1, '\1') + "@3[\x82\xa0\x82\xa2]\x81\x42");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t codePage = (data[0] & 1) ? 932 : 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string output;
  std::vector<CParsedLink> links;
  if (ParseLinkText(text.c_str(), codePage, output, links)) {
    for (const CParsedLink& link : links)
      if (link.start > output.size() || link.length > output.size() - link.start) __builtin_trap();
  }
  return 0;
}
