// LORD's player.dat record read and written with each of its system calls
// failed in turn: the other records never change, the caller's record is
// the old one or the new one (never torn), and a failure is told as one,
// not as a record number outside the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/fault_cases.h"
#include "host/lord_record.h"
#include "host/player_file.h"
#include "platform/os/system_calls.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

using host::LordPlayer;
using host::RecordResult;
using host::kLordRecordSize;

// Fails one system call at a time while a record of player.dat is written or read, and checks what
// is left in the file and in the caller's copy. For each kind of fault the number of the call to
// fail goes up from 1 until a run ends without reaching it, so the code's own calls set the number
// of cases. The three records are filled with different letters, which tells where any byte came
// from. Each run starts from a fresh file, so no damage carries over to the next.
LordPlayer filled(std::uint8_t byte) {
  LordPlayer p;
  p.bytes.fill(byte);
  return p;
}

std::string record_bytes(const LordPlayer& p) { return std::string(p.bytes.begin(), p.bytes.end()); }


// A player.dat of three records: 'a', 'b', 'c' throughout.
std::string three_records() {
  return record_bytes(filled('a')) + record_bytes(filled('b')) + record_bytes(filled('c'));
}

// Records 1 and 2 both exist in the file, so any other failure answer would blame the record
// number for a fault of the system.
bool is_answer_to_a_fault(RecordResult r) { return r == RecordResult::kCannotOpen || r == RecordResult::kFailed; }

class InjectedFaults : public HostTest {};

TEST_F(InjectedFaults, LordRecordWriteAndReadFailedAtEachCall) {
  int write_cases = 0, read_cases = 0;
  for (const test::FaultCase& fault : test::kFaultCases) {
    const bool retried = fault.retried();
    // If the write makes five calls, calls 1 to 5 are failed in turn and the sixth run passes
    // untouched and ends the loop.
    for (int call = 1;; ++call) {
      write_lord("player.dat", three_records());
      const std::string path = lord_path("player.dat");
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call);
      RecordResult result = RecordResult::kDone;
      bool reached;
      {
        // The inner block ends the injection before the file is read back, so the checks
        // themselves meet no faults; injected() has to be asked while the object still lives.
        os::FaultInjection injection({call, fault.kind, fault.err});
        run([&] { result = host::write_lord_record(path, 1, filled('N')); });
        reached = injection.injected();
      }
      const std::string after = read_lord("player.dat");
      // This has to stop the test on a short file: substr throws when its start lies past the end.
      ASSERT_EQ(after.size(), 3u * kLordRecordSize) << where;
      EXPECT_EQ(after.substr(0, kLordRecordSize), record_bytes(filled('a'))) << where;
      EXPECT_EQ(after.substr(2 * kLordRecordSize), record_bytes(filled('c'))) << where;
      const std::string mine = after.substr(kLordRecordSize, kLordRecordSize);
      if (result == RecordResult::kDone) {
        EXPECT_EQ(mine, record_bytes(filled('N'))) << where << ": reported written";
      } else {
        EXPECT_TRUE(is_answer_to_a_fault(result)) << where << ": " << static_cast<int>(result);
        // After a failure either whole record is accepted, since a fault can come before or after
        // the bytes reach the file; a mixture of 'b' and 'N' is not.
        EXPECT_TRUE(mine == record_bytes(filled('b')) || mine == record_bytes(filled('N'))) << where << ": torn";
      }
      if (retried) {
        EXPECT_EQ(result, RecordResult::kDone) << where << ": not retried";
      }
      if (!reached) break;
      ++write_cases;
    }
    for (int call = 1;; ++call) {
      write_lord("player.dat", three_records());
      const std::string where = std::string(fault.name) + " at call " + std::to_string(call) + " of a read";
      // No record contains '?', so a failed read that touched even one byte of the caller's copy
      // would show.
      LordPlayer record = filled('?');
      RecordResult result = RecordResult::kDone;
      bool reached;
      {
        os::FaultInjection injection({call, fault.kind, fault.err});
        run([&] { result = host::read_lord_record(lord_path("player.dat"), 2, record); });
        reached = injection.injected();
      }
      if (result == RecordResult::kDone) {
        EXPECT_EQ(record_bytes(record), record_bytes(filled('c'))) << where;
      } else {
        EXPECT_TRUE(is_answer_to_a_fault(result)) << where << ": " << static_cast<int>(result);
        EXPECT_EQ(record_bytes(record), record_bytes(filled('?'))) << where << ": the caller's copy changed";
      }
      if (retried) {
        EXPECT_EQ(result, RecordResult::kDone) << where << ": not retried";
      }
      if (!reached) break;
      ++read_cases;
    }
  }
  std::printf("LORD record write: %d injected cases\nLORD record read: %d injected cases\n", write_cases, read_cases);
  RecordProperty("LORD record write", write_cases);
  RecordProperty("LORD record read", read_cases);
  // Had no fault been injected, both loops would have ended on their first run with nothing
  // tested.
  EXPECT_GT(write_cases, 0);
  EXPECT_GT(read_cases, 0);
}

}  // namespace
}  // namespace wray::test
