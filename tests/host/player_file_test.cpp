// The caller's record in player.dat: read and written in place, every byte
// the game does not change kept, guarded by the lock file and by a region
// lock on its own 236 bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/modules.h"
#include "host/earnings.h"
#include "host/host_link.h"
#include "host/host_state.h"
#include "host/lord_record.h"
#include "host/player_file.h"
#include "host_fixture.h"

namespace wray::test {
namespace {

using host::LordPlayer;
namespace lord = host::lord;

// Reads and writes one caller's record in a player.dat of eight and compares the file with the
// bytes it started from. The tests put a record number into the shared host state with enter_as,
// load that record with user_player, and then write it back through leave_lord or update_user.
// Other tests cover a bad record number, a missing file and a record locked by someone else. The
// two LordRecord tests at the end need no files and check the layout of the record's fields
// directly.
class PlayerFileTest : public HostTest {
 protected:
  // Eight players, some with LORD colour codes in their names.
  void SetUp() override {
    HostTest::SetUp();
    const char* names[] = {"Dan", "`4Red`0Knight", "X", "`%Zed", "ANNA", "Lady`#Di", "", "Bob"};
    // The numbers differ from record to record: the experience is 1000 plus the index, so record 3
    // holds 1003, and the second value is 5 for odd indexes and 0 for even ones.
    for (unsigned i = 0; i < 8; ++i) records.push_back(make_player({names[i], i % 2 ? 5 : 0, 1000 + int(i)}, i));
    original = player_dat(records);
    write_lord("player.dat", original);
  }
  void enter_as(int record) {
    host::host_state().info.record_number = static_cast<std::int16_t>(record);
  }

  std::vector<LordPlayer> records;
  std::string original;
};

TEST_F(PlayerFileTest, UserplayerReadsTheRecordAtItsNumberTimes236) {
  enter_as(3);
  ASSERT_EQ(run([] { end_run_on_failure(host::user_player()); }), std::nullopt);
  const LordPlayer& read = host::host_state().player;
  // Record 3 starts at 3 * 236 = 708.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.bytes.data()), 236), original.substr(708, 236));
  EXPECT_EQ(host::record_name(read), "`%Zed");
}

TEST_F(PlayerFileTest, UpdateuserChangesOnlyTheFieldsTheGameChanges) {
  enter_as(3);
  ASSERT_EQ(run([] { end_run_on_failure(host::user_player()); }), std::nullopt);
  host::HostState& host = host::host_state();
  // Set in memory only, so that the 0 expected in the file at the end must come from leave_lord.
  set_u8(host.player, lord::kOnline, 1);
  host::load_values(host);
  host.earnings.gold = 1000;
  host.earnings.forest_fights = 10;
  host.earnings.charm = -5;
  host.earnings.experience = 77;
  host::apply_earnings(host);
  ASSERT_EQ(run([] { host::leave_lord(); }), std::nullopt);

  // Which bytes may differ: those of the changed fields of record 3.
  const std::pair<int, int> changed[] = {{lord::kGold, 4}, {lord::kForestFights, 2}, {lord::kCharm, 2},
                                         {lord::kExperience, 4}, {lord::kOnline, 1}};
  const std::string now = read_lord("player.dat");
  ASSERT_EQ(now.size(), original.size());
  for (std::size_t at = 0; at < now.size(); ++at) {
    if (now[at] == original[at]) continue;
    // Negative for bytes before record 3 and 236 or more for bytes after it, so a change in
    // another player's record matches no field. Gold, for example, covers 109 to 112 in the
    // record, which is 817 to 820 in the file.
    const int in_record = static_cast<int>(at) - 3 * 236;
    bool allowed = false;
    for (const auto& [offset, width] : changed) {
      allowed = allowed || (in_record >= offset && in_record < offset + width);
    }
    EXPECT_TRUE(allowed) << "byte " << at << " changed";
  }
  LordPlayer written;
  std::copy_n(now.begin() + 708, 236, written.bytes.begin());
  const LordPlayer& before = records[3];
  EXPECT_EQ(get_i32(written, lord::kGold), get_i32(before, lord::kGold) + 1000);
  // The sum is computed as int; the cast brings it back to the field's 16 bits.
  EXPECT_EQ(get_i16(written, lord::kForestFights), static_cast<std::int16_t>(get_i16(before, lord::kForestFights) + 10));
  EXPECT_EQ(get_i16(written, lord::kCharm), static_cast<std::int16_t>(get_i16(before, lord::kCharm) - 5));
  EXPECT_EQ(get_i32(written, lord::kExperience), 1003 + 77);
  EXPECT_EQ(get_u8(written, lord::kOnline), 0);
}

TEST_F(PlayerFileTest, ARecordNumberOutsideTheFileEndsTheVisitAndWritesNothing) {
  // The eight records are numbered 0 to 7, so 8 is the first number past the end.
  for (int number : {-1, 8, 200}) {
    SCOPED_TRACE(number);
    // The pass before ended its visit, so both the host state and the door have to start anew.
    host::reset_host_state();
    restart_door();
    enter_as(number);
    testing::internal::CaptureStderr();
    // A result of 0 means that the visit was ended with that exit code; nullopt means that the
    // call returned normally.
    EXPECT_EQ(run([] { end_run_on_failure(host::user_player()); }), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(host::host_state().player_loaded);
    EXPECT_NE(screen_text().find("is not in LORD's player file"), std::string::npos);
    EXPECT_NE(door_log().find("LORD record number " + std::to_string(number) + " lies outside"),
              std::string::npos);
    // With no player loaded, update_user must return without writing, or it would put a record
    // that was never read into the file.
    EXPECT_EQ(run([] { host::update_user(); }), std::nullopt);
    EXPECT_EQ(read_lord("player.dat"), original);
  }
}

TEST_F(PlayerFileTest, AMissingPlayerFileIsASharedOpenFailure) {
  std::filesystem::remove(lord_path("player.dat"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(run([] { end_run_on_failure(host::user_player()); }), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Shared open of " + lord_path("player.dat") + " failed!"),
            std::string::npos);
  // A failed open must not leave the lock file behind, where it would hold up other nodes.
  EXPECT_FALSE(std::filesystem::exists(lord_path("player.daX")));
}

// Another program (LORD under an emulator, say) holding a region lock.
class RegionHolder {
 public:
  RegionHolder(const std::string& path, int record) : fd_(::open(path.c_str(), O_RDWR)) {
    // The braces zero l_pid as well, which Linux requires for locks of the F_OFD kind.
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = record * 236;
    region.l_len = 236;
    // An F_OFD lock belongs to the open file, not to the process, so it stands in the way of the
    // game's own descriptor even though both are in this process. A plain F_SETLK lock would not
    // conflict here.
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &region), 0);
  }
  ~RegionHolder() { ::close(fd_); }

 private:
  int fd_;
};

TEST_F(PlayerFileTest, ALockedRecordIsWaitedForBrieflyNeverForGood) {
  enter_as(3);
  {
    // A lock on the neighbouring record covers bytes 944 to 1179 and must cost no waiting at all.
    // This block also loads the player whom update_user writes back below.
    RegionHolder other_record(lord_path("player.dat"), 4);
    ASSERT_EQ(run([] { end_run_on_failure(host::user_player()); }), std::nullopt);
    EXPECT_EQ(door->clock().slept_ms(), 0);
  }
  RegionHolder same_record(lord_path("player.dat"), 3);
  const std::int64_t before = door->clock().slept_ms();
  ASSERT_EQ(run([] { host::update_user(); }), std::nullopt);
  // The time is counted on the test's clock. The bounds show that the game retries for a while and
  // then gives up waiting.
  const std::int64_t waited = door->clock().slept_ms() - before;
  EXPECT_GE(waited, 500);
  EXPECT_LE(waited, 2000);
  EXPECT_NE(door_log().find("record 3 stayed locked"), std::string::npos);
  EXPECT_EQ(read_lord("player.dat"), original);  // written anyway, unchanged
}

// A text field is a length byte followed by its characters. The name has its length at 0 and room
// for 20, the real name its length at 21 and room for 50, so claims of 200 and 255 are cut to 20
// and 50. The weapon name's length is at 82 and its text at 83 to 102, so a 30-character text is
// cut to 20 and byte 103 stays.
TEST(LordRecord, LengthBytesAreNeverTrustedBeyondTheirField) {
  LordPlayer p;
  p.bytes.fill('a');
  p.bytes[0] = 200;  // name: claims 200 characters
  p.bytes[21] = 255;  // real name
  EXPECT_EQ(host::get_text(p, lord::kName).size(), 20u);
  EXPECT_EQ(host::get_text(p, lord::kRealName).size(), 50u);
  host::set_text(p, lord::kWeaponName, std::string(30, 'w'));
  EXPECT_EQ(p.bytes[82], 20);
  EXPECT_EQ(p.bytes[103], 'a');  // the next field is untouched
}

// As 32 bits, -2 is FE FF FF FF from the lowest byte up, at 109 to 112. The 16-bit 0x1234 is
// stored as 34 and then 12, at 121 and 122.
TEST(LordRecord, NumbersAreLittleEndianAndSigned) {
  LordPlayer p;
  host::set_i32(p, lord::kGold, -2);
  host::set_i16(p, lord::kCharm, 0x1234);
  EXPECT_EQ(p.bytes[109], 0xFE);
  EXPECT_EQ(p.bytes[112], 0xFF);
  EXPECT_EQ(p.bytes[121], 0x34);
  EXPECT_EQ(p.bytes[122], 0x12);
  EXPECT_EQ(host::get_i32(p, lord::kGold), -2);
  EXPECT_EQ(host::get_i16(p, lord::kCharm), 0x1234);
}

}  // namespace
}  // namespace wray::test
