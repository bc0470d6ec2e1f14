#include "engine/items/items_seams.h"

namespace items {
namespace {
CFileManager* g_files = nullptr;
}  // namespace

void SetFileManager(CFileManager* files) { g_files = files; }
CFileManager* GetFileManager() { return g_files; }
}  // namespace items
