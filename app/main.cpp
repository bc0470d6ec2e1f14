// The program entry: prepares the heap, records the arguments for the
// platform layer, installs the script API for every script state the core
// opens, and hands over to the engine's Windows-style entry, which never
// returns.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/base/application.h"
#include "engine/scriptapi/script_api.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win32.h"

namespace {

// Start-up makes and drops many large blocks (render targets, pictures and
// their decoded copies, the GL driver's texture storage); on a virtual
// machine the first touch of each fresh page costs far more than writing
// it. So the heap keeps the blocks it is given back and serves the large
// ones itself rather than from maps of their own, which come back unmapped
// and are touched afresh; and its first stretch, reserved here without
// being touched, asks for huge pages, one fault for 2 MiB.
//
// Those faults are still a large part of start-up: each clears 2 MiB, and
// on a virtual machine a fresh page costs the host a fault of its own. So
// the stretch start-up uses is faulted in ahead of it by a thread of its
// own, from the bottom where the heap grows, while the main thread loads
// the GL driver. So are the pages of the large surfaces' and textures'
// CPU copies that start-up makes (48 MiB in the sample), which have pages
// of their own outside the heap.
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
  if (end > start) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    constexpr size_t kStartUpUse = 56 * kMiB;  // what the sample's start-up touches, and a little
    win32::FaultInAhead(reinterpret_cast<void*>(start), std::min<size_t>(end - start, kStartUpUse));
  }
  d3d9::ReserveLargeCopies(48 * kMiB);
}

}  // namespace

int main(int argc, char** argv) {
  PrepareHeap();
  win32::SetProcessArguments(argc, argv);
  InstallScriptApi();
  return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
