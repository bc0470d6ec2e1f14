// Tests of the modules below the core read "config.ini" through the
// configuration object: these read it anew (after a test wrote the file)
// and drop it again.
#pragma once

#include <memory>

#include "engine/base/config.h"

namespace testsupport {
inline std::unique_ptr<CCoreConfig>& OwnedConfig() {
  static std::unique_ptr<CCoreConfig> config;
  return config;
}
// Reads the configuration file again and installs the result.
inline void ReloadCoreConfig() {
  OwnedConfig().reset();
  OwnedConfig() = std::make_unique<CCoreConfig>();
  SetCoreConfig(OwnedConfig().get());
}
// Removes the configuration the test installed.
inline void ReleaseCoreConfig() { OwnedConfig().reset(); }
}  // namespace testsupport
