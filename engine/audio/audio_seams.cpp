/*
 * Supplies the default host's log and option services from the core's log and configuration. The
 * installed host sits in an atomic pointer that GetHost reads on every call, falling back to the
 * default object while it is null. audio::Log formats into a 1024-byte line, cutting longer text,
 * before handing it on.
 */
#include "engine/audio/audio_seams.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/base/config.h"
#include "engine/base/log.h"

CAudioHost::~CAudioHost() = default;

void CAudioHost::Log(const char* line) { LogMessage("%s", line); }

const char* CAudioHost::GetOption(const char* key) {
  thread_local std::string value;
  if (!GetCoreConfig()->GetOption(key, value)) return nullptr;
  return value.c_str();
}

namespace audio {
namespace {
CAudioHost g_default;
// The sound threads read it while the main thread may install another.
std::atomic<CAudioHost*> g_host{nullptr};
}  // namespace

CAudioHost* GetHost() {
  CAudioHost* host = g_host.load();
  return host ? host : &g_default;
}

void SetHost(CAudioHost* host) { g_host.store(host); }

void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  GetHost()->Log(line);
}
}  // namespace audio
