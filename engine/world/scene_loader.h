// Reads one scene record of a decor record into a created scene holding its
// item records and its ambiance; nothing of it is live yet.
#pragma once

#include <string>

class CDecor;
class CRecordReader;
class CScene;

class CSceneLoader {
 public:
  // On false the scene built so far, if any, is left in the out pointer.
  static bool Create(CRecordReader& reader, std::string& name, CScene*& scene, CDecor* decor);
};
