/*
 * Gives objects a name, a time stamp from a replaceable clock and an id from a process-wide atomic
 * counter. Each object is stored as a record: a little-endian length-prefixed name, its age, then
 * its id. The age is stored, not the stamp, so reading rebuilds the stamp against the current
 * clock and the age survives a clock that restarted. SetObjectClock replaces timeGetTime.
 */
#include "game/core/object_entry.h"

#include "engine/base/log.h"
#include "game/core/record_io.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <cstring>

namespace {

// Kept unsigned so that running past the largest id wraps instead of
// overflowing a signed value.
std::atomic<uint32_t> g_nextId{0};
// Null means timeGetTime.
std::atomic<ObjectClock> g_clock{nullptr};

}  // namespace

// fetch_add returns the value before the increment, so the first id is 0.
int32_t NextUniqueId() { return static_cast<int32_t>(g_nextId.fetch_add(1)); }
int32_t PeekNextUniqueId() { return static_cast<int32_t>(g_nextId.load()); }
// The next NextUniqueId returns `next`; a negative value is stored as its unsigned image.
void SetNextUniqueId(int32_t next) { g_nextId.store(static_cast<uint32_t>(next)); }

void SetObjectClock(ObjectClock clock) { g_clock.store(clock); }

uint32_t ObjectClockNow() {
  ObjectClock clock = g_clock.load();
  return clock ? clock() : static_cast<uint32_t>(timeGetTime());
}

CObjectEntry CObjectEntry::Take(const std::string& name) {
  const uint32_t now = ObjectClockNow();
  return CObjectEntry(name, now, NextUniqueId());
}

// Unsigned subtraction survives a clock wrap: a stamp of 0xFFFFFF00 with a now of 0x100 gives
// 0x200.
uint32_t CObjectEntry::GetAge() const { return ObjectClockNow() - timeStamp; }

bool CObjectEntry::Write(FILE* stream) const {
  if (!record_io::WriteObject(stream, *this)) {
    LogMessage("Erreur( CObjectEntry \\ Write ) : ecriture de l'objet '%.64s' impossible !", name.c_str());
    return false;
  }
  return true;
}

bool CObjectEntry::Read(FILE* stream) {
  // Read into a temporary, so a failed read leaves *this unchanged.
  CObjectEntry read;
  if (!record_io::ReadObject(stream, read)) {
    LogMessage("Erreur( CObjectEntry \\ Read ) : enregistrement d'objet endommage !");
    return false;
  }
  *this = std::move(read);
  return true;
}

namespace record_io {

bool WriteU32(FILE* stream, uint32_t value) {
  if (!stream) return false;
  // Little-endian on every host: 0x01020304 is written as 04 03 02 01.
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return std::fwrite(bytes, 1, 4, stream) == 4;
}

bool ReadU32(FILE* stream, uint32_t& value) {
  if (!stream) return false;
  unsigned char bytes[4];
  if (std::fread(bytes, 1, 4, stream) != 4) return false;
  value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

bool WriteName(FILE* stream, const std::string& name) {
  // An overlong name fails before any byte is written.
  if (name.size() > kMaxNameLength) return false;
  if (!WriteU32(stream, static_cast<uint32_t>(name.size()))) return false;
  return name.empty() || std::fwrite(name.data(), 1, name.size(), stream) == name.size();
}

bool ReadName(FILE* stream, std::string& name) {
  uint32_t length = 0;
  if (!ReadU32(stream, length) || length > kMaxNameLength) return false;
  // One byte more for the terminator that is placed after the name.
  char buffer[kMaxNameLength + 1];
  if (length > 0 && std::fread(buffer, 1, length, stream) != length) return false;
  buffer[length] = '\0';
  name.assign(buffer, std::strlen(buffer));
  return true;
}

bool WriteObject(FILE* stream, const CObjectEntry& entry) {
  // One clock reading per record, so the stored age is exact.
  const uint32_t elapsed = ObjectClockNow() - entry.timeStamp;
  return WriteName(stream, entry.name) && WriteU32(stream, elapsed) &&
         WriteU32(stream, static_cast<uint32_t>(entry.id));
}

bool ReadObject(FILE* stream, CObjectEntry& entry) {
  std::string name;
  uint32_t elapsed = 0;
  uint32_t id = 0;
  if (!ReadName(stream, name) || !ReadU32(stream, elapsed)) return false;
  // The stamp is rebuilt as now - elapsed: with now 5000 and elapsed 1200 it is 3800, so GetAge
  // continues from 1200.
  const uint32_t now = ObjectClockNow();
  if (!ReadU32(stream, id)) return false;
  // The entry is only changed after every field has been read.
  entry.name = std::move(name);
  entry.timeStamp = now - elapsed;
  entry.id = static_cast<int32_t>(id);
  return true;
}

}  // namespace record_io
