#include "engine/world/level.h"

#include "engine/base/log.h"

CLevel::~CLevel() = default;

bool CLevel::Create(const char* file) {
  m_fileName = file ? file : "";
  // Level files are read once their decor and scene records join the world
  // model; until then no level can be loaded.
  return false;
}

bool CLevel::SetCurDecor(const char*) { return false; }
bool CLevel::SetCurScene(const char*) { return false; }

void CLevel::GetCurrentPlace(std::string& decor, std::string& shortcut, std::string& scene) const {
  decor.clear();
  shortcut.clear();
  scene.clear();
}
