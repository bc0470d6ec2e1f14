// The program entry: prepares the heap, records the arguments for the
// platform layer, installs the script API for every script state the core
// opens, and hands over to the engine's Windows-style entry, which never
// returns.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "engine/base/application.h"
#include "engine/scriptapi/script_api.h"
#include "platform/win32/win32.h"

namespace {

// Start-up makes and drops many large blocks (render targets, pictures and
// their decoded copies, the GL driver's texture storage); on a virtual
// machine the first touch of each fresh page costs far more than writing
// it. So the heap keeps the blocks it is given back and serves the large
// ones itself rather than from maps of their own, which come back unmapped
// and are touched afresh; and its first stretch, reserved here without
// being touched, asks for huge pages, one fault for 2 MiB.
void PrepareHeap() {
  constexpr size_t kMiB = size_t(1) << 20;
  constexpr size_t kReserve = 192 * kMiB, kHugePage = 2 * kMiB;
  mallopt(M_MMAP_THRESHOLD, int(32 * kMiB));  // the largest the allocator takes
  mallopt(M_TRIM_THRESHOLD, int(512 * kMiB));
  const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, int(kReserve));
  // Grows the heap by the reserve, untouched (volatile: the pair is kept).
  void* volatile block = std::malloc(kMiB);
  std::free(block);
  mallopt(M_TOP_PAD, 0);
  const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1), end = after & ~(kHugePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv) {
  PrepareHeap();
  win32::SetProcessArguments(argc, argv);
  InstallScriptApi();
  return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
