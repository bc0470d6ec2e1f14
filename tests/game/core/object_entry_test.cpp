/*
 * Checks the object record's default and constructed values, its ids, its stored form, and how it
 * refuses damaged input and records it cannot store. Ids come from one global counter that wraps,
 * and Take also draws from it. The stored form is a little-endian u32 name length, the name bytes,
 * the age (clock minus stamp) and the id. Reading keeps that age against the clock at read time.
 * FakeObjectClock sets the clock the record reads, and LogCapture collects the error lines that
 * failed reads and writes log.
 */
#include "game/core/object_entry.h"

#include "tests/game/core/fake_clock.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using StreamPtr = std::unique_ptr<FILE, int (*)(FILE*)>;
// A scratch stream that is closed when the pointer goes out of scope.
StreamPtr Temp() { return StreamPtr(std::tmpfile(), &std::fclose); }

TEST(ObjectEntry, DefaultAndConstructedRecords) {
  const CObjectEntry none;
  EXPECT_EQ(none.name, "");
  EXPECT_EQ(none.id, -1);
  EXPECT_EQ(none.timeStamp, 0xFFFFFFFFu);

  const CObjectEntry made("ToolMain", 1234, 7);
  CObjectEntry copy = made;
  EXPECT_EQ(copy, made);
  copy.name += "X";
  EXPECT_EQ(made.name, "ToolMain");  // the copy owns its name
}

TEST(ObjectEntry, IdsComeFromOneCounter) {
  SetNextUniqueId(0);
  FakeObjectClock clock(5000);
  // Take uses the same counter, so after 0 and 1 it gets 2. Peeking does not advance the counter,
  // so it reads 3.
  EXPECT_EQ(NextUniqueId(), 0);
  EXPECT_EQ(NextUniqueId(), 1);
  const CObjectEntry taken = CObjectEntry::Take("Corde");
  EXPECT_EQ(taken.id, 2);
  EXPECT_EQ(taken.timeStamp, 5000u);
  EXPECT_EQ(PeekNextUniqueId(), 3);
  clock.Advance(250);
  EXPECT_EQ(taken.GetAge(), 250u);

  // The counter wraps past its largest value instead of overflowing.
  SetNextUniqueId(0x7FFFFFFF);
  EXPECT_EQ(NextUniqueId(), 0x7FFFFFFF);
  // Incrementing from INT32_MAX lands on INT32_MIN.
  EXPECT_EQ(NextUniqueId(), INT32_MIN);
  // The counter is global, so it is reset for the tests that follow.
  SetNextUniqueId(0);
}

TEST(ObjectEntry, FileFormKeepsTheAge) {
  struct Case {
    const char* label;
    CObjectEntry record;
    uint32_t clockAtWrite;
    std::vector<uint8_t> bytes;
  };
  // The stored age is clock minus stamp in u32 arithmetic. For example, 10000 - 8500 = 1500 =
  // 0x05DC, and 0x10 - 0xFFFFFF00 = 0x110.
  const std::vector<Case> cases = {
      {"named", CObjectEntry("ToolMain", 10000 - 1500, 7), 10000,
       {8, 0, 0, 0, 'T', 'o', 'o', 'l', 'M', 'a', 'i', 'n', 0xDC, 0x05, 0, 0, 7, 0, 0, 0}},
      {"empty name", CObjectEntry("", 100, 3), 160, {0, 0, 0, 0, 60, 0, 0, 0, 3, 0, 0, 0}},
      // A record with no time stamp stores clock + 1.
      {"default", CObjectEntry(), 41, {0, 0, 0, 0, 42, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      // The clock wrapped between the stamp and the write.
      {"wrapped clock", CObjectEntry("A", 0xFFFFFF00u, 1), 0x10, {1, 0, 0, 0, 'A', 0x10, 1, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeObjectClock clock(c.clockAtWrite);
    auto stream = Temp();
    ASSERT_TRUE(c.record.Write(stream.get()));
    EXPECT_EQ(StreamBytes(stream.get()), c.bytes);
    const uint32_t expectedAge = c.clockAtWrite - c.record.timeStamp;

    // Read back much later, into a record that held a longer name.
    clock.Set(c.clockAtWrite + 987654);
    CObjectEntry read("PreviousNameThatIsMuchLongerThanTheStoredOne", 0, 99);
    std::rewind(stream.get());
    ASSERT_TRUE(read.Read(stream.get()));
    EXPECT_EQ(read.name, c.record.name);
    EXPECT_EQ(read.id, c.record.id);
    EXPECT_EQ(read.GetAge(), expectedAge);
  }
}

TEST(ObjectEntry, DamagedRecordsAreRefused) {
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
  };
  // The 256 name bytes and the age and id are all present, so the only fault is the length.
  std::vector<uint8_t> tooLong;
  PutU32(tooLong, 256);
  tooLong.resize(tooLong.size() + 256 + 8, 'a');
  const std::vector<Case> cases = {
      {"empty stream", {}},
      {"short length", {3, 0}},
      {"short name", {5, 0, 0, 0, 'a', 'b'}},
      {"no age", {1, 0, 0, 0, 'a'}},
      {"short id", {1, 0, 0, 0, 'a', 1, 0, 0, 0, 2, 0}},
      {"name longer than its field", tooLong},
  };
  FakeObjectClock clock(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    StreamPtr stream(StreamOf(c.bytes), &std::fclose);
    CObjectEntry record("Kept", 500, 4);
    EXPECT_FALSE(record.Read(stream.get()));
    // A failed read leaves the record exactly as it was.
    EXPECT_EQ(record, CObjectEntry("Kept", 500, 4));
    ASSERT_EQ(LogCapture::Lines().size(), 1u);
    EXPECT_EQ(LogCapture::Lines()[0], "Erreur( CObjectEntry \\ Read ) : enregistrement d'objet endommage !");
  }
}

TEST(ObjectEntry, WriteReportsWhatItCannotStore) {
  FakeObjectClock clock(1000);
  LogCapture log;
  // A name that would not fit the reader's field.
  auto stream = Temp();
  EXPECT_FALSE(CObjectEntry(std::string(256, 'n'), 0, 1).Write(stream.get()));
  EXPECT_TRUE(CObjectEntry(std::string(255, 'n'), 0, 1).Write(stream.get()));
  // A stream that refuses to be written.
  StreamPtr readOnly(std::fopen("/dev/null", "rb"), &std::fclose);
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(CObjectEntry("Corde", 0, 1).Write(readOnly.get()));
  // Only the 256-byte name and the read-only stream logged; the 255-byte name was written.
  ASSERT_EQ(LogCapture::Lines().size(), 2u);
  EXPECT_EQ(LogCapture::Lines()[1], "Erreur( CObjectEntry \\ Write ) : ecriture de l'objet 'Corde' impossible !");
}

}  // namespace
