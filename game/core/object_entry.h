// The record of one object that the player holds: an inventory entry of the
// workshop, the object being dragged, an object in the zoom view, or the
// filler of a combination slot. Records are plain values; their file form is
// shared by the workshop's save chunk and the combination tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CObjectEntry {
 public:
  // An empty name, no id and no time stamp.
  CObjectEntry() = default;
  CObjectEntry(std::string name, uint32_t timeStamp, int32_t id)
      : name(std::move(name)), id(id), timeStamp(timeStamp) {}

  // A newly taken object: stamped with the millisecond clock and numbered by
  // NextUniqueId.
  static CObjectEntry Take(const std::string& name);

  // Milliseconds since the time stamp, as an unsigned 32-bit difference, so
  // the test stays right across a wrap of the clock.
  uint32_t GetAge() const;

  // Writes the record at the stream's position: the name's length and bytes,
  // the age and the id. False, with a log line, when the stream refuses the
  // bytes or the name is too long to be read back (more than 255 bytes).
  bool Write(FILE* stream) const;
  // Replaces the three fields with one record read at the stream's position;
  // the age is kept, so the time stamp becomes the clock minus the stored
  // age. A short record or an oversized name leaves the record as it was and
  // answers false with a log line.
  bool Read(FILE* stream);

  bool operator==(const CObjectEntry&) const = default;

  std::string name;
  int32_t id = -1;
  uint32_t timeStamp = 0xFFFFFFFFu;
};

// The process-wide id counter of held objects and combinations: each call
// answers the current value and then adds 1 (the first call of a run gives 0).
int32_t NextUniqueId();
// The value the next call will answer; the combination tables save it.
int32_t PeekNextUniqueId();
// Sets the counter back or forth; the combination tables restore it on load.
void SetNextUniqueId(int32_t next);

// The millisecond clock of the time stamps: timeGetTime unless a test puts a
// clock of its own in place (null restores timeGetTime).
using ObjectClock = uint32_t (*)();
void SetObjectClock(ObjectClock clock);
uint32_t ObjectClockNow();
