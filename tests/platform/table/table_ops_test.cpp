/*
 * Drives the table layer through files in a fixture's directory and checks what comes back through
 * the same handle, a reopened one or a second one. A record is added in a fixed sequence:
 * table_append_start, table_blank, the field assignments, then table_append, with table_unlock
 * giving up the locks. Several tests open the same path under a second TableSettings, whose
 * handles compete for locks and see the first one's writes. Expected orders are strings of record
 * numbers, so test data and strings must change together. The forced shared mode and file mapping
 * lie outside the fixture's settings, so tests changing them set them back.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"
#include "platform/table/file_map.h"
#include "platform/table/table.h"
#include "platform/table/table_internal.h"
#include "support/call_log.h"
#include "table_test_support.h"

namespace wray {
namespace {

using test::TableFixture;

// One field of each type the round trip covers. The numbers are width and decimals, and the row
// with the empty name ends the list.
const FieldSpec kFields[] = {
    {"NAME", 'C', 12, 0}, {"SCORE", 'N', 6, 0}, {"PRICE", 'N', 8, 2},
    {"BORN", 'D', 8, 0},  {"NOTES", 'M', 10, 0}, {"", 0, 0, 0}};
// The last two numbers of a row ask for a unique tag and for descending order. TAG_SCORE therefore
// runs from the highest score down.
const TagSpec kTags[] = {{"TAG_NAME", "NAME", "", 0, 0}, {"TAG_SCORE", "SCORE", "", 0, 1}, {"", "", "", 0, 0}};

// The values are written, the table is closed and opened again, and only then are they read, so
// the checks see what reached the files and not what was left in a buffer.
TEST(TableOps, EveryFieldTypeRoundTripsThroughTheFiles) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("people"), kFields, kTags);
  ASSERT_NE(t, nullptr);
  Field* name = table_field(t, "NAME");
  // Asked for in lower case on purpose: field names are found in any case.
  Field* score = table_field(t, "score");
  Field* price = table_field(t, "PRICE");
  Field* born = table_field(t, "BORN");
  Field* notes = table_field(t, "NOTES");
  ASSERT_TRUE(name && score && price && born && notes);
  EXPECT_EQ(table_field(t, "NOPE"), nullptr);

  table_append_start(t, 0);
  table_blank(t);
  field_assign(name, "Wraylen the Bold");  // cut to 12
  field_assign_long(score, -4321);
  field_assign_long(price, 17);
  field_assign(born, "19960527");
  // 3000 bytes is far more than the ten characters NOTES takes in the record. The first byte lies
  // above 127, to show that such bytes come back unchanged.
  std::string memo(3000, 'x');
  memo[0] = '\x82';
  field_assign(notes, memo);
  ASSERT_EQ(table_append(t), 0);
  table_flush(t);
  table_unlock(t);
  table_close(t);

  t = table_open(fx.settings, fx.path("PEOPLE.DBF"));  // any case, with extension
  ASSERT_NE(t, nullptr);
  name = table_field(t, "NAME");
  ASSERT_EQ(table_go(t, 1), 0);
  EXPECT_STREQ(field_str(name), "Wraylen the ");
  EXPECT_EQ(field_long(table_field(t, "SCORE")), -4321);
  // Numbers stand at the right of their width. -4321 takes five of SCORE's six places and gets one
  // blank, while 17 in PRICE becomes "17.00", five characters after three blanks.
  EXPECT_STREQ(field_str(table_field(t, "SCORE")), " -4321");
  EXPECT_STREQ(field_str(table_field(t, "PRICE")), "   17.00");
  EXPECT_STREQ(field_str(table_field(t, "BORN")), "19960527");
  char buf[4000];
  EXPECT_EQ(field_memo_copy(table_field(t, "NOTES"), buf, sizeof buf), 3000);
  EXPECT_EQ(std::string(buf), memo);
  // The size counts the closing zero, so a buffer of 5 takes four bytes of text and the call
  // returns 4, not the full length of the memo.
  EXPECT_EQ(field_memo_copy(table_field(t, "NOTES"), buf, 5), 4);
  char small[5];
  EXPECT_EQ(field_copy(name, small, sizeof small), 4);
  EXPECT_STREQ(small, "Wray");
  EXPECT_EQ(table_record_count(t), 1);
  EXPECT_EQ(table_check(t), "");
}

// One table is followed through appends, a delete, a key change and a pack. Record numbers are its
// only trace, so each expected string can be worked out from the two arrays below.
TEST(TableOps, AppendSkipDeletePackInRecordAndTagOrder) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("people"), kFields, kTags);
  ASSERT_NE(t, nullptr);
  Field* name = table_field(t, "NAME");
  Field* score = table_field(t, "SCORE");
  const char* names[] = {"Cyclops", "Adder", "Viper", "Bat"};
  int scores[] = {30, 10, 40, 20};
  for (int i = 0; i < 4; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(name, names[i]);
    field_assign_int(score, scores[i]);
    ASSERT_EQ(table_append(t), 0);
    table_flush(t);
    table_unlock(t);
  }
  // Walks the whole table in the order of the given tag, or in record order for null, and joins
  // the record numbers. It leaves that tag selected and the table at end of file, which the skips
  // further down rely on.
  auto order = [&](Tag* tag) {
    table_select_tag(t, tag);
    std::string seen;
    for (table_top(t); !table_eof(t); table_skip(t, 1)) seen += std::to_string(table_record_number(t));
    return seen;
  };
  EXPECT_EQ(order(nullptr), "1234");
  // By name: Adder 2, Bat 4, Cyclops 1, Viper 3. By falling score: 40 is record 3, 30 is 1, 20 is
  // 4 and 10 is 2.
  EXPECT_EQ(order(table_tag(t, "tag_name")), "2413");
  EXPECT_EQ(order(table_tag(t, "TAG_SCORE")), "3142");  // descending
  // The last walk ended past the final record, so another step forward stays there. One step back
  // lands on the last record of the descending tag, number 2 with score 10.
  EXPECT_EQ(table_skip(t, 1), kTableEof);
  EXPECT_EQ(table_skip(t, -1), 0);
  EXPECT_EQ(table_record_number(t), 2);

  table_select_tag(t, table_tag(t, "TAG_NAME"));
  ASSERT_EQ(table_seek(t, "Bat"), 0);
  table_delete(t);
  EXPECT_EQ(table_is_deleted(t), 1);
  table_flush(t);
  ASSERT_EQ(table_seek(t, "Viper"), 0);
  // Changing a key field moves the record within the tag as well: record 3 goes from last place,
  // as Viper, to between Adder and Bat.
  field_assign(name, "Asp");
  table_flush(t);
  table_unlock(t);
  // Adder 2, Asp 3, Bat 4, Cyclops 1. Bat is marked deleted but keeps its place in the tag until
  // the pack.
  EXPECT_EQ(order(table_tag(t, "TAG_NAME")), "2341");
  EXPECT_EQ(table_check(t), "");
  // The pack drops record 4, the last one, so the others keep their numbers and both orders simply
  // lose the 4. Had an earlier record been deleted, those after it would have moved down.
  ASSERT_EQ(table_pack(t), 0);
  EXPECT_EQ(table_record_count(t), 3);
  EXPECT_EQ(order(table_tag(t, "TAG_NAME")), "231");
  EXPECT_EQ(order(table_tag(t, "TAG_SCORE")), "312");
  EXPECT_EQ(table_check(t), "");
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

using test::TableFixture;

// A record takes 42 bytes: one for the deletion mark, 36 for C_WHO and 5 for C_LEVEL. The file
// size check after the pack depends on these widths.
const FieldSpec kChatFields[] = {{"C_WHO", 'C', 36, 0}, {"C_LEVEL", 'N', 5, 0}, {"", 0, 0, 0}};
// The name is longer than the ten characters a tag name keeps, so tests also look it up in its
// stored form, TAG_C_WHO_.
const TagSpec kChatTags[] = {{"TAG_C_WHO_LONG", "C_WHO", "", 0, 0}, {"", "", "", 0, 0}};

// A failed open tells its reason through the result argument: the code, the kind of failure and
// the file with its extension added.
TEST(TableFailures, MissingTableLeavesSeventyAndSaysMissing) {
  TableFixture fx;
  TableResult why;
  EXPECT_EQ(table_open(fx.settings, fx.path("players"), &why), nullptr);
  EXPECT_EQ(why.code, kTableNoOpen);
  EXPECT_EQ(why.open_failure, TableOpenFailure::kMissing);
  EXPECT_EQ(why.file, fx.path("players.dbf"));
  // The same result object is passed again without being cleared, so the checks below also show
  // that a successful create overwrites the earlier failure.
  Table* t = table_create(fx.settings, fx.path("players"), kChatFields, kChatTags, &why);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(why.open_failure, TableOpenFailure::kNone);
  EXPECT_EQ(why.code, kTableOk);
}

// A table is read in the shared mode where its file system is shared, or
// where the sysop (or a test) forces that mode; the trace log's notice
// comes once for the directory.
TEST(TableSharing, TheSharedModeIsTheFileSystemsOrForced) {
  TableFixture fx;
  std::vector<std::string> noticed;
  // The callback writes to the local vector by reference, so it has to be taken away before this
  // test returns.
  os::set_shared_directory_notice([&](const std::string& dir, const os::FileSystem& fs) {
    noticed.push_back(dir + " " + fs.name);
  });
  // The pass without forcing expects the plain mode, so the fixture's directory must lie on a file
  // system that is not counted as shared.
  for (bool forced : {false, true}) {
    os::force_shared_files(forced);
    Table* t = table_create(fx.settings, fx.path("news"), kChatFields, kChatTags);
    ASSERT_NE(t, nullptr);
    Table* again = table_open(fx.settings, fx.path("news"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(table_on_shared_files(t), forced);
    EXPECT_EQ(table_on_shared_files(again), forced);
    test::append_text(t, table_field(t, "C_WHO"), "Dazur");
    table_select_tag(again, table_tag(again, "TAG_C_WHO_"));
    EXPECT_EQ(table_seek(again, "Dazur"), kTableOk) << forced;
    // Both handles go before the next pass creates the same table again under the other mode.
    table_lib_close_all(fx.settings);
  }
  os::clear_forced_shared_files();
  os::set_shared_directory_notice(nullptr);
  // Only the forced pass gives a notice, and just one, although it both creates and opens a table
  // in the directory.
  EXPECT_EQ(noticed, std::vector<std::string>{fx.dir.path() + " forced"});
}

// A table's negative error state stops every operation on that table
// until cleared; the other tables of the process go on.
TEST(TableFailures, ANegativeErrorStopsEveryOperationOfItsTableUntilCleared) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("chat"), kChatFields, kChatTags);
  ASSERT_NE(t, nullptr);
  Table* other = table_create(fx.settings, fx.path("news"), kChatFields, kChatTags);
  ASSERT_NE(other, nullptr);
  // Fetched before the error is set, because table_field returns null while the table is stopped.
  Field* who = table_field(t, "C_WHO");
  test::append_text(t, who, "Dazur");
  // Sets the error by hand, so the stop can be tested without damaging an index file.
  table_error_set(t, kTableErrIndex);
  EXPECT_EQ(table_result(t).code, kTableErrIndex);
  EXPECT_EQ(table_top(t), kTableErrIndex);
  EXPECT_EQ(table_append(t), kTableErrIndex);
  EXPECT_EQ(field_assign(who, "x"), kTableErrIndex);
  EXPECT_EQ(table_field(t, "C_WHO"), nullptr);
  // A stopped table answers -1 here, which a caller can tell apart from the 0 of an empty table.
  EXPECT_EQ(table_record_count(t), -1);
  test::append_text(other, table_field(other, "C_WHO"), "Lirra");
  EXPECT_EQ(table_record_count(other), 1);
  EXPECT_EQ(table_result(other).code, kTableOk);
  Table* again = table_open(fx.settings, fx.path("chat"));
  EXPECT_NE(again, nullptr) << "another handle of the file is not stopped";
  // Clearing the code is all the recovery needed: the record added before the error is still
  // counted.
  table_error_set(t, 0);
  EXPECT_EQ(table_record_count(t), 1);
}

// Each case has a single fault, so the code that comes back can be tied to it: four bad fields,
// two bad tag expressions and a tag name with a blank in it.
TEST(TableFailures, BadDescriptorsRefuseTheCreate) {
  TableFixture fx;
  struct Case {
    FieldSpec field;
    TagSpec tag;
    int error;
  };
  const Case cases[] = {
      {{"TOO_LONG_NAME", 'C', 5, 0}, {"", "", "", 0, 0}, kTableErrField},
      {{"A", 'C', 300, 0}, {"", "", "", 0, 0}, kTableErrField},
      {{"A", 'N', 25, 0}, {"", "", "", 0, 0}, kTableErrField},
      {{"A", 'X', 5, 0}, {"", "", "", 0, 0}, kTableErrField},
      {{"A", 'C', 5, 0}, {"TAG_A", "NOSUCH", "", 0, 0}, kTableErrExpression},
      {{"A", 'C', 5, 0}, {"TAG_A", "A", "A > 'x'", 0, 0}, kTableErrExpression},
      {{"A", 'C', 5, 0}, {"TAG A", "A", "", 0, 0}, kTableErrTag},
  };
  for (const auto& c : cases) {
    // The rows are copied into lists with an end row of their own. In the field cases the tag's
    // name is empty, so it already ends the tag list and the create sees no tags at all.
    FieldSpec fields[] = {c.field, {"", 0, 0, 0}};
    TagSpec tags[] = {c.tag, {"", "", "", 0, 0}};
    TableResult why;
    EXPECT_EQ(table_create(fx.settings, fx.path("bad"), fields, tags, &why), nullptr) << c.field.name;
    EXPECT_EQ(why.code, c.error) << c.field.name;
  }
  // The descriptors are refused before a table file is left behind, so a failed create does not
  // look like an existing table to the next open.
  EXPECT_FALSE(os::file_exists(fx.path("bad.dbf")));
  // With this setting a create fails on an existing table instead of replacing it, and the result
  // names the file that stood in the way.
  fx.settings.refuse_overwrite = true;
  ASSERT_NE(table_create(fx.settings, fx.path("chat"), kChatFields, nullptr), nullptr);
  TableResult why;
  EXPECT_EQ(table_create(fx.settings, fx.path("chat"), kChatFields, nullptr, &why), nullptr);
  EXPECT_EQ(why.code, kTableErrExists);
  EXPECT_EQ(why.file, fx.path("chat.dbf"));
}

// The name asked for is cut to ten characters and put in upper case before it is compared.
// "Tag_C_Who_Whatever" becomes TAG_C_WHO_ and matches, while "TAG_C_WHO" has only nine characters
// and does not: the comparison is of whole names, not of beginnings.
TEST(TableNames, LongTagNamesAreStoredAsTheirFirstTenUpperCase) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("chat"), kChatFields, kChatTags);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(tag_info(table_tag_at(t, 0)).name, "TAG_C_WHO_");
  EXPECT_NE(table_tag(t, "tag_c_who_long"), nullptr);
  EXPECT_NE(table_tag(t, "TAG_C_WHO_"), nullptr);
  EXPECT_NE(table_tag(t, "Tag_C_Who_Whatever"), nullptr);  // first 10 decide
  EXPECT_EQ(table_tag(t, "TAG_C_WHO"), nullptr);
}

// The tag on names runs Davuzer 2, Dazur 1, Dazur 5, RozaZuda 3, Wraylen 4. The descending tag on
// levels runs 12 in record 2, 12 in 4, 7 in 3, 5 in 1, 1 in 5. The expected results below can be
// read off these two rows.
TEST(TableSeek, FullAndPartialKeysOnCharacterNumericAndDescendingTags) {
  TableFixture fx;
  const TagSpec tags[] = {{"TAG_WHO", "C_WHO", "", 0, 0}, {"TAG_LEVEL", "C_LEVEL", "", 0, 1}, {"", "", "", 0, 0}};
  Table* t = table_create(fx.settings, fx.path("chat"), kChatFields, tags);
  ASSERT_NE(t, nullptr);
  const char* who[] = {"Dazur", "Davuzer", "RozaZuda", "Wraylen", "Dazur"};
  int level[] = {5, 12, 7, 12, 1};
  for (int i = 0; i < 5; ++i) {
    table_append_start(t, 0);
    table_blank(t);
    field_assign(table_field(t, "C_WHO"), who[i]);
    field_assign_int(table_field(t, "C_LEVEL"), level[i]);
    table_append(t);
    table_unlock(t);
  }
  table_select_tag(t, table_tag(t, "TAG_WHO"));
  struct Case {
    const char* key;
    int result;
    int record;
  };
  // A short key matches the first record that begins with it, so "Da" gives record 2 and the empty
  // key matches the first record of all. A key without a match stops on the next greater one:
  // "Dazz" gives RozaZuda, record 3. "Zed" lies past every key, and the record number is then 6,
  // one more than the count.
  const Case cases[] = {{"Dazur", kTableOk, 1},    {"Da", kTableOk, 2},     {"Daz", kTableOk, 1},
                        {"Dazur   ", kTableOk, 1}, {"Dazz", kTableAfter, 3}, {"", kTableOk, 2},
                        {"Zed", kTableEof, 6},     {"A", kTableAfter, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(table_seek(t, c.key), c.result) << c.key;
    EXPECT_EQ(table_record_number(t), c.record) << c.key;
  }
  EXPECT_EQ(table_seek(t, "Dazur"), kTableOk);
  EXPECT_EQ(table_skip(t, 1), kTableOk);  // the other Dazur comes next
  EXPECT_EQ(table_record_number(t), 5);

  table_select_tag(t, table_tag(t, "TAG_LEVEL"));
  EXPECT_EQ(table_seek_number(t, 12), kTableOk);
  EXPECT_EQ(table_record_number(t), 2);  // equal keys by record number
  EXPECT_EQ(table_seek_number(t, 6), kTableAfter);
  EXPECT_EQ(table_record_number(t), 1);  // next in descending order: 5
  // 0 would come after 1 in descending order, past the last key, so this is end of file and not a
  // nearest match.
  EXPECT_EQ(table_seek_number(t, 0), kTableEof);
  // Text given to a numeric tag is taken as a number, and finds the level 7 in record 3.
  EXPECT_EQ(table_seek(t, "7"), kTableOk);
  EXPECT_EQ(table_record_number(t), 3);
  EXPECT_EQ(table_top(t), kTableOk);
  // A step back from the first record reports the beginning of the file but leaves the table
  // standing on that record.
  EXPECT_EQ(table_skip(t, -1), kTableBof);
  EXPECT_EQ(table_record_number(t), 2);
}

TEST(TableSharing, ExclusiveAndSharedOpensExcludeEachOther) {
  TableFixture fx;
  ASSERT_NE(table_create(fx.settings, fx.path("chat"), kChatFields, kChatTags), nullptr);
  // The create leaves its handle open, and that handle would get in the way of the exclusive open
  // tested below.
  table_lib_close_all(fx.settings);
  TableSettings other;
  table_lib_init(other);
  // The failed opens here are expected, so they need not be reported.
  other.report_failed_open = false;
  Table* shared = table_open(fx.settings, fx.path("chat"));
  ASSERT_NE(shared, nullptr);
  other.open_exclusive = true;
  TableResult why;
  EXPECT_EQ(table_open(other, fx.path("chat"), &why), nullptr);
  EXPECT_EQ(why.code, kTableNoOpen);
  EXPECT_EQ(why.open_failure, TableOpenFailure::kHeldExclusively);
  table_close(shared);
  Table* alone = table_open(other, fx.path("chat"));
  ASSERT_NE(alone, nullptr);
  // The exclusive holder shuts out an ordinary open too, with the same reason that the exclusive
  // open got from the shared holder.
  EXPECT_EQ(table_open(fx.settings, fx.path("chat"), &why), nullptr);
  EXPECT_EQ(why.open_failure, TableOpenFailure::kHeldExclusively);
  // A create must not replace a table held by another process.
  EXPECT_EQ(table_create(fx.settings, fx.path("chat"), kChatFields, kChatTags, &why), nullptr);
  EXPECT_EQ(why.code, kTableErrHeld);
  // Closes the handles opened under these settings while the settings still exist.
  table_lib_close_all(other);
}

// The first half makes the table read-only by a setting, the second by the attribute of the table
// file. In both the open succeeds, and it is the write that fails.
TEST(TableSharing, ReadOnlyBySettingOrAttribute) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("talk"), kChatFields, kChatTags);
  ASSERT_NE(t, nullptr);
  test::append_text(t, table_field(t, "C_WHO"), "Dazur");
  table_close(t);
  fx.settings.open_read_only = true;
  t = table_open(fx.settings, fx.path("talk"));
  ASSERT_NE(t, nullptr);
  // Turned off again right after the open, yet the append below is still refused: the table keeps
  // the mode it was opened with.
  fx.settings.open_read_only = false;
  EXPECT_EQ(table_append(t), kTableErrReadOnly);
  table_error_set(t, 0);
  table_close(t);
  ASSERT_TRUE(os::set_read_only(fx.path("talk.dbf"), true));
  t = table_open(fx.settings, fx.path("talk"));
  ASSERT_NE(t, nullptr);
  table_top(t);
  // The text comes back at the full width of the field: 5 letters and 31 blanks make 36.
  EXPECT_STREQ(field_str(table_field(t, "C_WHO")), std::string("Dazur").append(31, ' ').c_str());
  field_assign(table_field(t, "C_WHO"), "Bat");
  // The assignment changes only the record buffer. The refusal comes when the buffer is to be
  // written.
  EXPECT_EQ(table_flush(t), kTableErrReadOnly);
  table_error_set(t, 0);
}

// Two handles on one file exclude each other's locks as two processes do.
TEST(TableLocks, ARefusedLockIsTriedOncePerSecondAsLockTriesSays) {
  TableFixture fx;
  Table* a = table_create(fx.settings, fx.path("chat"), kChatFields, kChatTags);
  ASSERT_NE(a, nullptr);
  test::append_text(a, table_field(a, "C_WHO"), "Dazur");
  TableSettings other;
  table_lib_init(other);
  // The number of tries comes from the settings a handle was opened under, so this limits b and
  // leaves a as it was.
  other.lock_tries = 3;
  Table* b = table_open(other, fx.path("chat"));
  ASSERT_NE(b, nullptr);

  ASSERT_EQ(table_lock_record(a), kTableOk);
  table_top(b);
  field_assign(table_field(b, "C_WHO"), "Bat");
  std::int64_t start = fx.clock.now_ms();
  // The refusal keeps the change in the buffer and sets no lasting error: after the unlock the
  // same flush succeeds, with nothing assigned again and nothing cleared.
  EXPECT_EQ(table_flush(b), kTableLocked);
  EXPECT_GE(fx.clock.now_ms() - start, 2000);  // three tries: two waits for a new second
  EXPECT_LT(fx.clock.now_ms() - start, 3000);
  table_unlock(a);
  EXPECT_EQ(table_flush(b), kTableOk);
  table_unlock(b);
  table_top(a);
  // The blank after "Bat" shows that the whole field was replaced. Had only three letters been
  // written, the "u" of "Dazur" would stand there.
  EXPECT_EQ(std::string(field_str(table_field(a, "C_WHO"))).substr(0, 4), "Bat ");

  // The append lock held for a batch keeps other appenders out.
  ASSERT_EQ(table_lock_append(a), kTableOk);
  table_append_start(b, 0);
  table_blank(b);
  // The refused record stays ready in the buffer, so the append after the unlock needs no new
  // start.
  EXPECT_EQ(table_append(b), kTableLocked);
  for (const char* line : {"one", "two", "three"}) {
      table_append_start(a, 0);
      table_blank(a);
      field_assign(table_field(a, "C_WHO"), line);
      ASSERT_EQ(table_append(a), kTableOk);
  }
  table_unlock(a);
  EXPECT_EQ(table_append(b), kTableOk);
  table_unlock(b);
  // Dazur, the three lines of the batch and the blank record from b.
  EXPECT_EQ(table_record_count(a), 5);
  EXPECT_EQ(table_check(a), "");
  table_lib_close_all(other);
}

// First b must notice a record added by a, in its count and in the tag, without being opened
// again. Then both write to one record from buffers filled before either wrote.
TEST(TableSharing, AnotherHandlesWriteIsSeenAtTheNextOperation) {
  TableFixture fx;
  Table* a = table_create(fx.settings, fx.path("chat"), kChatFields, kChatTags);
  ASSERT_NE(a, nullptr);
  Field* who = table_field(a, "C_WHO");
  Field* level = table_field(a, "C_LEVEL");
  for (const char* n : {"Adder", "Cyclops"}) test::append_text(a, who, n);
  TableSettings other;
  table_lib_init(other);
  Table* b = table_open(other, fx.path("chat"));
  ASSERT_NE(b, nullptr);
  table_select_tag(b, table_tag(b, "TAG_C_WHO_"));
  ASSERT_EQ(table_seek(b, "Cyclops"), kTableOk);  // b stands on a record

  test::append_text(a, who, "Bat");
  EXPECT_EQ(table_record_count(b), 3);
  EXPECT_EQ(table_seek(b, "Bat"), kTableOk);
  EXPECT_EQ(table_record_number(b), 3);

  // Both change different fields of one record: neither change is lost.
  table_go(a, 1);
  // Both handles now hold record 1 as it was before the two changes, which is what makes the
  // second flush a test.
  table_go(b, 1);
  field_assign_int(level, 9);
  field_assign(table_field(b, "C_WHO"), "Asp");
  ASSERT_EQ(table_flush(a), kTableOk);
  table_unlock(a);
  // The buffer of b still holds the old C_LEVEL. If the flush wrote the whole buffer, the 9 just
  // written by a would be lost; only the changed field may go over the record as it now stands.
  ASSERT_EQ(table_flush(b), kTableOk);
  table_unlock(b);
  table_go(a, 1);
  EXPECT_EQ(field_long(level), 9);
  EXPECT_EQ(std::string(field_str(who)).substr(0, 4), "Asp ");
  EXPECT_EQ(table_check(a), "");
  table_lib_close_all(other);
}

TEST(TableCreate, TwoCreatorsOfAMissingTableEndWithOne) {
  TableFixture fx;
  TableSettings other;
  table_lib_init(other);
  other.report_failed_open = false;
  other.refuse_overwrite = false;
  // Both sides look for the table and miss it before either creates it. That failed open decides
  // the outcome below: the later create under other takes the table it now finds instead of
  // replacing it.
  EXPECT_EQ(table_open(fx.settings, fx.path("phone")), nullptr);
  EXPECT_EQ(table_open(other, fx.path("phone")), nullptr);
  Table* first = table_create(fx.settings, fx.path("phone"), kChatFields, kChatTags);
  ASSERT_NE(first, nullptr);
  // One record marks this table, so a count of 1 through the second handle proves that it is the
  // same table and not an empty new one.
  test::append_text(first, table_field(first, "C_WHO"), "first line");
  Table* second = table_create(other, fx.path("phone"), kChatFields, kChatTags);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(table_record_count(second), 1);  // the other's table, not a new one
  table_lib_close_all(other);
  // A create over a table nobody holds and nobody found missing replaces it.
  table_lib_close_all(fx.settings);
  Table* fresh = table_create(fx.settings, fx.path("phone"), kChatFields, kChatTags);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(table_record_count(fresh), 0);
}

// A pack puts a new file in place of the old one, and the new file must take over the old one's
// permissions.
TEST(TablePack, KeepsTheFilesOwnerAndMode) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("news"), kChatFields, kChatTags);
  ASSERT_NE(t, nullptr);
  for (const char* n : {"a", "b", "c"}) test::append_text(t, table_field(t, "C_WHO"), n);
  ASSERT_EQ(::chmod(fx.path("news.dbf").c_str(), 0640), 0);
  table_go(t, 2);
  table_delete(t);
  ASSERT_EQ(table_pack(t), kTableOk);
  struct stat st;
  ASSERT_EQ(::stat(fx.path("news.dbf").c_str(), &st), 0);
  // The mask leaves the permission bits and drops the file type that stat returns with them.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(table_record_count(t), 2);
  // A header of 32 bytes, 32 for each of two fields and one closing byte make 97. Two records of
  // 42 bytes add 84 and the end mark adds 1, so 182 bytes in all.
  EXPECT_EQ(os::file_size(fx.path("news.dbf")), 32 + 2 * 32 + 1 + 2 * 42 + 1);
}

// A machine that stops right after a pack, a reindex or a creation finds
// the new files or the old ones, never a name pointing at contents that
// were not yet written: each new file is synced before it is renamed over
// the old, and the directory after.
TEST(TablePack, PackReindexAndCreateSyncEachNewFileBeforeItsRenameAndTheDirectoryAfter) {
  TableFixture fx;
  std::string why;
  Table* t = nullptr;
  {
    // The log lives only inside this block, so each operation is judged on its own calls. The
    // appends between the blocks stay out of it.
    test::CallLog log;
    t = table_create(fx.settings, fx.path("news"), kChatFields, kChatTags);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(log.every_rename_is_durable(why)) << "create: " << why;
  }
  for (const char* n : {"a", "b", "c"}) test::append_text(t, table_field(t, "C_WHO"), n);
  table_go(t, 2);
  table_delete(t);
  {
    test::CallLog log;
    ASSERT_EQ(table_pack(t), kTableOk);
    EXPECT_TRUE(log.every_rename_is_durable(why)) << "pack: " << why;
  }
  {
    test::CallLog log;
    ASSERT_EQ(table_reindex(t), kTableOk);
    EXPECT_TRUE(log.every_rename_is_durable(why)) << "reindex: " << why;
  }
  EXPECT_EQ(table_record_count(t), 2);
}

// A pack removes the temporaries that a process of this host killed
// halfway through a pack or reindex left beside the table; live processes'
// temporaries, another host's (whose process numbers mean nothing here)
// and foreign files stay.
TEST(TablePack, RemovesTheTemporariesOfThisHostsProcessesThatDied) {
  TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("news"), kChatFields, kChatTags);
  ASSERT_NE(t, nullptr);
  // Gives a process number that has just ended. The wait is needed: until the child is collected,
  // its number still belongs to an existing process and would not count as dead.
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string d = std::to_string(dead);
  const std::string here = "." + os::host_name() + ".";
  const std::string live = std::to_string(::getpid());
  // One more letter before the host name makes it another host's, whatever this machine is called.
  const std::string other = ".x" + os::host_name() + ".";
  const std::string stray[] = {"news.dbf" + here + d + "-0.new", "news.cdx" + here + d + "-7.new",
                               "news.dbf." + d + "-0.new"};  // an older version's name
  // Each name misses the rule for removal in one way or another: process 1 is alive, "notes" is no
  // process number, ".txt" follows the ending, the test's own process is running, or the host is a
  // different one, even where the number is that of the dead child.
  const std::string kept[] = {"news.dbf.1-0.new",
                              "news.dbf.notes.new",
                              "news.dbf." + d + "-0.new.txt",
                              "news.dbf" + here + live + "-0.new",
                              "news.dbf" + other + d + "-0.new",
                              "news.cdx" + other + d + "-3.new",
                              "news.dbf" + other + live + "-0.new"};
  for (const auto& name : stray) os::write_text_lines(fx.path(name), {"x"});
  for (const auto& name : kept) os::write_text_lines(fx.path(name), {"x"});
  ASSERT_EQ(table_pack(t), kTableOk);
  for (const auto& name : stray) EXPECT_FALSE(os::file_exists(fx.path(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(os::file_exists(fx.path(name))) << name;
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// A reader that has searched every page never misses another handle's
// changes, even when those split the very pages it read: through
// the files' mappings and through plain reads of the files.
class ReaderAndWriter : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { table::set_file_mapping(GetParam()); }
  // The mapping switch is not part of any table or fixture, so it goes back to on for the tests
  // that follow.
  void TearDown() override { table::set_file_mapping(true); }
};

// Runs every test of the class twice and puts the way of reading into the test's name, so a
// failure shows which of the two broke.
INSTANTIATE_TEST_SUITE_P(TableSharing, ReaderAndWriter, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "mapped" : "read"; });

TEST_P(ReaderAndWriter, AReaderSeesAnotherHandlesSplitsAndRemovals) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"NAME", 'C', 36, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_NAME", "NAME", "", 0, 0}, {"", "", "", 0, 0}};
  Table* writer = table_create(fx.settings, fx.path("players"), fields, tags);
  ASSERT_NE(writer, nullptr);
  Field* name = table_field(writer, "NAME");
  // The number is padded with zeros to five digits, so the order of the texts is the order of the
  // numbers. The comparisons in the final walk need that.
  auto player = [](int i) {
    char b[40];
    std::snprintf(b, sizeof b, "Player %05d", i);
    return std::string(b);
  };
  // Holds the append lock over the whole batch of 1500 even numbers, so it does not have to be
  // taken anew for each record.
  table_lock_append(writer);
  for (int i = 0; i < 3000; i += 2) {
    table_append_start(writer, 0);
    table_blank(writer);
    field_assign(name, player(i));
    ASSERT_EQ(table_append(writer), 0);
  }
  table_unlock(writer);

  TableSettings other;
  table_lib_init(other);
  Table* reader = table_open(other, fx.path("players"));
  ASSERT_NE(reader, nullptr);
  table_select_tag(reader, table_tag(reader, "TAG_NAME"));
  // Searching for every key makes the reader visit the leaf pages that are about to change. A page
  // kept too long would show up as a wrong answer below.
  for (int i = 0; i < 3000; i += 2) ASSERT_EQ(table_seek(reader, player(i)), 0);

  // The odd numbers go between, splitting every leaf; every tenth even
  // number is renamed away.
  for (int i = 1; i < 3000; i += 2) test::append_text(writer, name, player(i));
  table_select_tag(writer, table_tag(writer, "TAG_NAME"));
  // A step of 20 takes every tenth even number, 150 in all. The Z puts the new name behind all the
  // players, so each rename removes a key in one place and adds it in another.
  for (int i = 0; i < 3000; i += 20) {
    ASSERT_EQ(table_seek(writer, player(i)), 0);
    field_assign(name, "Z" + player(i));
    ASSERT_EQ(table_flush(writer), 0);
    table_unlock(writer);
  }
  for (int i = 0; i < 3000; ++i) {
    bool renamed = i % 20 == 0;
    // A renamed player is gone from its old place, and the search stops on the next key. For 0
    // that is "Player 00001", an odd number and so never renamed.
    EXPECT_EQ(table_seek(reader, player(i)), renamed ? kTableAfter : kTableOk) << i;
  }
  int seen = 0;
  std::string last;
  // The walk must meet 1500 even and 1500 odd entries, with the renamed ones at the end. Since
  // each name must be greater than the last, no entry can be met twice.
  for (table_top(reader); !table_eof(reader); table_skip(reader, 1), ++seen) {
    std::string now = field_str(table_field(reader, "NAME"));
    EXPECT_LT(last, now);
    last = now;
  }
  EXPECT_EQ(seen, 3000);
  table_lib_close_all(other);
}

// A search during which another handle changes the tag is not trusted,
// however its pages read: it runs again, and finds what the change put in.
TEST_P(ReaderAndWriter, ASearchOverlappedByAChangeRunsAgainAndSeesIt) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"NAME", 'C', 12, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_NAME", "NAME", "", 0, 0}, {"", "", "", 0, 0}};
  Table* writer = table_create(fx.settings, fx.path("players"), fields, tags);
  ASSERT_NE(writer, nullptr);
  Field* name = table_field(writer, "NAME");
  for (const char* n : {"Adam", "Cora", "Erik"}) test::append_text(writer, name, n);
  TableSettings other;
  table_lib_init(other);
  Table* reader = table_open(other, fx.path("players"));
  ASSERT_NE(reader, nullptr);

  // Keys are held at the field's full width, so the four letters are filled with blanks to twelve
  // for the exact comparison inside the tree.
  const std::string sought = "Bert        ";
  int runs = 0;
  table::Entry e;
  bool found = false;
  // The function may be called more than once, so it must set its results afresh each time. The
  // first search runs before Bert exists; the append then changes the tag, and read_tree sees that
  // and calls again. The second run finds the new key.
  int rc = table::read_tree(reader, *table_tag(reader, "TAG_NAME"), [&](table::TagTree& tree) {
    int r = tree.lower_bound(sought, 0, e, found);
    // Only the first run adds the record. An append in every run would overlap each search anew,
    // and the key would no longer be the only one of its name.
    if (++runs == 1) test::append_text(writer, name, "Bert");  // while the search runs
    return r;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(runs, 2);
  ASSERT_TRUE(found);
  EXPECT_EQ(e.key, sought);
  table_lib_close_all(other);
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// The records are 1 bat, 2 asp, 3 bat, 4 cat, 5 asp, 6 dog. Moves in record order come first, then
// moves along the unique tag, then reads of records that another handle has locked.
TEST(TableMoves, LongSkipsRecordNumbersUniqueTagsAndLockedReads) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"WHO", 'C', 8, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_WHO", "WHO", "", 1, 0}, {"", "", "", 0, 0}};
  Table* t = table_create(fx.settings, fx.path("uniq"), fields, tags);
  ASSERT_NE(t, nullptr);
  for (const char* w : {"bat", "asp", "bat", "cat", "asp", "dog"}) test::append_text(t, table_field(t, "WHO"), w);

  EXPECT_EQ(table_go(t, 0), kTableNoRecord);
  EXPECT_EQ(table_go(t, 7), kTableNoRecord);
  EXPECT_EQ(table_record_number(t), 6);  // unchanged
  table_top(t);
  EXPECT_EQ(table_skip(t, 4), kTableOk);
  EXPECT_EQ(table_record_number(t), 5);
  // Ten would be beyond the six records, so the skip stops at 7 however far it was meant to go.
  // The next skip counts from there: 7 less 2 is 5. Backward the stop is record 1.
  EXPECT_EQ(table_skip(t, 5), kTableEof);
  EXPECT_EQ(table_record_number(t), 7);  // one past the last
  EXPECT_EQ(table_skip(t, -2), kTableOk);
  EXPECT_EQ(table_record_number(t), 5);
  EXPECT_EQ(table_skip(t, -9), kTableBof);
  EXPECT_EQ(table_record_number(t), 1);

  // A unique tag holds the first record of each key.
  table_select_tag(t, table_tag(t, "TAG_WHO"));
  std::string order;
  for (table_top(t); !table_eof(t); table_skip(t, 1)) order += std::to_string(table_record_number(t));
  // asp 2, bat 1, cat 4, dog 6. Records 3 and 5 repeat a key and have no entry, so a walk along
  // this tag passes them by although they are in the table.
  EXPECT_EQ(order, "2146");
  EXPECT_EQ(table_check(t), "");
  table_top(t);
  EXPECT_EQ(table_skip(t, 2), kTableOk);
  EXPECT_EQ(table_record_number(t), 4);
  EXPECT_EQ(table_skip(t, -1), kTableOk);
  EXPECT_EQ(table_record_number(t), 1);

  // With lock_on_read, a record another handle has locked is not read.
  TableSettings other;
  table_lib_init(other);
  Table* o = table_open(other, fx.path("uniq"));
  ASSERT_NE(o, nullptr);
  table_go(o, 3);
  ASSERT_EQ(table_lock_record(o), kTableOk);
  // Switched on with the table already open, and it takes effect at the next read. In this it
  // differs from open_read_only, which counts at the open.
  fx.settings.lock_on_read = true;
  EXPECT_EQ(table_go(t, 3), kTableLocked);
  EXPECT_EQ(table_go(t, 2), kTableOk);
  table_go(o, 4);
  ASSERT_EQ(table_lock_record(o), kTableOk);
  EXPECT_EQ(table_seek(t, "cat"), kTableLocked);  // through the tag
  // A locked record is a passing refusal. It leaves no error behind, so the table can be used
  // again without clearing anything.
  EXPECT_EQ(table_result(t).code, 0);
  table_unlock(o);
  EXPECT_EQ(table_go(t, 3), kTableOk);
  table_lib_close_all(other);
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// A skip backward within a leaf rebuilds the key before from the key in
// hand and the entries before it, whose shared prefixes grow and shrink:
// each step must stand on the key and record a forward walk stood on, with
// a mapped and with a read file (no cursor), over several leaves.
TEST(TableMoves, BackwardSkipsFindTheKeysForwardSkipsFindInReverse) {
  // Both ways of reading the index must give the same walk, so the whole table is built and
  // compared once for each.
  for (bool mapped : {true, false}) {
    test::TableFixture fx;
    table::set_file_mapping(mapped);
    const FieldSpec fields[] = {{"WHO", 'C', 12, 0}, {"", 0, 0, 0}};
    const TagSpec tags[] = {{"TAG_WHO", "WHO", "", 0, 0}, {"", "", "", 0, 0}};
    Table* t = table_create(fx.settings, fx.path("prefix"), fields, tags);
    ASSERT_NE(t, nullptr);
    // Runs such as K100+, K100-01, K109-01, K110+: the key before K110+
    // shares "K1" with it, "K10" with the one before, and "K100" further back.
    for (int d = 10; d < 100; ++d)
      for (const char* end : {"0+", "0-01", "9-01", "9-01x"})
        if ((d + end[1]) % 3) test::append_text(t, table_field(t, "WHO"), "K" + std::to_string(d) + end);
    table_select_tag(t, table_tag(t, "TAG_WHO"));
    std::vector<std::string> forward, backward;
    for (int rc = table_top(t); rc == kTableOk; rc = table_skip(t, 1))
      forward.push_back(table_key_text(t) + " " + std::to_string(table_record_number(t)));
    // "L" sorts behind every key beginning with K, so the table stands past the end and the first
    // step back lands on the last key.
    ASSERT_EQ(table_seek(t, "L"), kTableEof);
    for (int rc = table_skip(t, -1); rc == kTableOk; rc = table_skip(t, -1))
      backward.push_back(table_key_text(t) + " " + std::to_string(table_record_number(t)));
    // 240 keys are expected. The sum uses the code of the second character: "+" is 43, so it is
    // left out when d leaves 2 on division by 3; "-" is 45, so its three endings are left out when
    // d is a multiple of 3. Each keeps 60 of the 90 values of d, 60 + 3 * 60. The gaps make the
    // shared prefixes uneven.
    EXPECT_GT(forward.size(), 150u);
    // Key and record number are compared together, so a right key with a wrong record fails as
    // well.
    EXPECT_EQ(std::vector<std::string>(forward.rbegin(), forward.rend()), backward) << "mapped " << mapped;
    table_close(t);
    table::set_file_mapping(true);
  }
}

TEST(TableSeek, DateTagsTakeTheDateAsTheFieldHoldsIt) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"BORN", 'D', 8, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_BORN", "BORN", "", 0, 0}, {"", "", "", 0, 0}};
  Table* t = table_create(fx.settings, fx.path("born"), fields, tags);
  ASSERT_NE(t, nullptr);
  for (const char* d : {"19960527", "19941121", "20000101"}) test::append_text(t, table_field(t, "BORN"), d);
  table_select_tag(t, table_tag(t, "TAG_BORN"));
  std::string order;
  for (table_top(t); !table_eof(t); table_skip(t, 1)) order += table_key_text(t) + " ";
  // The tag holds day numbers, not the eight digits of the field, so the order is by date: 1994,
  // 1996, 2000.
  EXPECT_EQ(order, "2449678 2450231 2451545 ");  // Julian day numbers
  EXPECT_EQ(table_seek(t, "19960527"), kTableOk);
  EXPECT_EQ(table_record_number(t), 1);
  // 1 January 1999 is day 2451180, between 2450231 and 2451545, so the search stops on the later
  // one, record 3.
  EXPECT_EQ(table_seek(t, "19990101"), kTableAfter);
  EXPECT_EQ(table_record_number(t), 3);
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// A foreign table's tag whose key expression this layer does not understand
// still orders the moves: after a go or a change of order, the next skip
// finds the record's place in the tag itself.
TEST(TableMoves, SkipsAlongATagWhoseExpressionIsNotUnderstood) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"WHO", 'C', 8, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_WHO", "WHO", "", 0, 0}, {"", "", "", 0, 0}};
  Table* t = table_create(fx.settings, fx.path("foreign"), fields, tags);
  ASSERT_NE(t, nullptr);
  for (const char* w : {"d", "c", "b", "a"}) test::append_text(t, table_field(t, "WHO"), w);
  table_close(t);
  {  // the tag's expression becomes one naming no field
    // The table is closed at this point, so the index file can be changed directly without an open
    // handle holding the old expression.
    const int fd = ::open(fx.path("foreign.cdx").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char expression[3];
    ASSERT_EQ(::pread(fd, expression, 3, 1536 + 512), 3);
    // Makes sure the expression really lies at this offset before it is overwritten. If the layout
    // of the index file changes, the test stops here instead of damaging some other part.
    ASSERT_EQ(std::string(expression, 3), "WHO");
    // The replacement has the same length, so nothing else in the file has to move. The keys stay
    // as they were and only their expression is no longer understood.
    ASSERT_EQ(::pwrite(fd, "XHO", 3, 1536 + 512), 3);
    ::close(fd);
  }
  t = table_open(fx.settings, fx.path("foreign"));
  ASSERT_NE(t, nullptr);
  Tag* tag = table_tag(t, "TAG_WHO");
  ASSERT_NE(tag, nullptr);
  table_select_tag(t, tag);
  std::string order;
  for (table_top(t); !table_eof(t); table_skip(t, 1)) order += std::to_string(table_record_number(t));
  EXPECT_EQ(order, "4321");

  struct Case {
    bool seek_first;  // stand on "a" through the tag before the go
    bool reselect;    // select the tag again after the go
    int count;
    int result;
    int record;
  };
  // Each case starts from "c" in record 2. One step forward is "d", record 1; one step back is
  // "b", record 3; two steps forward run past "d" to the end, number 5.
  const Case cases[] = {{false, false, 1, kTableOk, 1}, {true, false, 1, kTableOk, 1},
                        {false, true, -1, kTableOk, 3}, {true, true, 1, kTableOk, 1},
                        {true, false, -1, kTableOk, 3}, {false, false, 2, kTableEof, 5}};
  for (const auto& c : cases) {
    // Leaves the tag's position on "a", away from the record chosen next. If the skip went on from
    // that old place, one step forward would give "b", record 3, instead of record 1.
    if (c.seek_first) {
      table_top(t);
      ASSERT_EQ(table_record_number(t), 4);
    }
    table_go(t, 2);  // "c"
    if (c.reselect) table_select_tag(t, tag);
    EXPECT_EQ(table_skip(t, c.count), c.result) << c.count;
    EXPECT_EQ(table_record_number(t), c.record) << c.count;
    EXPECT_EQ(table_result(t).code, 0);
  }
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// The add sequence run while another process holds the current record:
// the change that could not be written is dropped, the new record is
// added, and the held record never receives the new record's values.
TEST(TableLocks, AnAppendStartedOnAHeldRecordNeverWritesOverIt) {
  test::TableFixture fx;
  const FieldSpec fields[] = {{"WHO", 'C', 8, 0}, {"", 0, 0, 0}};
  const TagSpec tags[] = {{"TAG_WHO", "WHO", "", 0, 0}, {"", "", "", 0, 0}};
  Table* a = table_create(fx.settings, fx.path("chat"), fields, tags);
  ASSERT_NE(a, nullptr);
  Field* who = table_field(a, "WHO");
  test::append_text(a, who, "Dazur");
  TableSettings other;
  table_lib_init(other);
  Table* b = table_open(other, fx.path("chat"));
  ASSERT_NE(b, nullptr);
  // No move was made on b since its open, which leaves it standing on record 1, so that is the
  // record it locks.
  ASSERT_EQ(table_lock_record(b), kTableOk);

  table_go(a, 1);
  field_assign(who, "Changed");
  // The start of an append first tries to write the change still pending on record 1. The lock
  // stops that, and the result reports it, but the sequence can go on.
  EXPECT_EQ(table_append_start(a, 0), kTableLocked);
  table_blank(a);
  field_assign(who, "Wraylen");
  // The new record gets a number of its own, so the lock on record 1 does not stop it.
  EXPECT_EQ(table_append(a), kTableOk);
  EXPECT_EQ(table_record_number(a), 2);
  EXPECT_EQ(table_flush(a), kTableOk);
  table_unlock(a);
  table_unlock(b);
  table_top(a);
  table_go(a, 1);
  // Neither "Changed" nor "Wraylen" may show up here: the first was dropped, the second belongs to
  // record 2 alone.
  EXPECT_STREQ(field_str(who), "Dazur   ");
  table_go(a, 2);
  EXPECT_STREQ(field_str(who), "Wraylen ");
  EXPECT_EQ(table_record_count(a), 2);
  EXPECT_EQ(table_check(a), "");

  // A change the close cannot write is reported, not passed off as done.
  ASSERT_EQ(table_lock_record(b), kTableOk);  // b stands on record 1
  table_go(a, 1);
  field_assign(who, "Lost");
  // The close is the last chance to write the change, so its result is the only place where a
  // caller learns that the change was lost.
  EXPECT_EQ(table_close(a), kTableLocked);
  table_unlock(b);
  table_go(b, 1);
  EXPECT_STREQ(field_str(table_field(b, "WHO")), "Dazur   ");
  table_lib_close_all(other);
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// An empty table in every order: each move ends at end-of-file, nothing
// becomes current and the error state stays clear.
TEST(TableMoves, AnEmptyTableIsAtEndOfFileInEveryOrder) {
  test::TableFixture fx;
  Table* t = table_create(fx.settings, fx.path("empty"), kChatFields, kChatTags);
  ASSERT_NE(t, nullptr);
  const TagSpec level[] = {{"TAG_LEVEL", "C_LEVEL", "", 0, 1}, {"", "", "", 0, 0}};
  Table* d = table_create(fx.settings, fx.path("levels"), kChatFields, level);
  ASSERT_NE(d, nullptr);
  struct Order {
    Table* table;
    const char* tag;
  };
  for (const Order& o : {Order{t, nullptr}, Order{t, "TAG_C_WHO_"}, Order{d, "TAG_LEVEL"}}) {
    const char* what = o.tag ? o.tag : "record order";
    Table* u = o.table;
    ASSERT_EQ(table_select_tag(u, o.tag ? table_tag(u, o.tag) : nullptr), kTableOk) << what;
    EXPECT_EQ(table_top(u), kTableEof) << what;
    EXPECT_EQ(table_eof(u), 1) << what;
    EXPECT_EQ(table_skip(u, 1), kTableEof) << what;
    EXPECT_NE(table_skip(u, -1), kTableOk) << what;
    EXPECT_EQ(table_eof(u), 1) << what;
    EXPECT_EQ(table_go(u, 1), kTableNoRecord) << what;
    if (o.tag) {
      EXPECT_EQ(table_seek(u, "Dazur"), kTableEof) << what;
      // Only the numeric tag can be searched for a number. On the character tag the call is
      // refused with a tag error, while an empty numeric tag simply has nothing to find.
      EXPECT_EQ(table_seek_number(u, 7), o.tag == std::string("TAG_LEVEL") ? int{kTableEof} : int{kTableErrTag}) << what;
    }
    EXPECT_EQ(table_eof(u), 1) << what;
    // The position past the end is one more than the count, which for an empty table is 1. The
    // number alone therefore does not mean that record 1 exists.
    EXPECT_EQ(table_record_number(u), 1) << what;
    EXPECT_EQ(table_record_count(u), 0) << what;
    EXPECT_EQ(table_is_deleted(u), 0) << what;
    EXPECT_EQ(table_delete(u), kTableEof) << what;
    // Checked last, so it covers all the calls above, the refused number search included.
    EXPECT_EQ(table_result(u).code, 0) << what;
  }
}

}  // namespace
}  // namespace wray

namespace wray {
namespace {

// A changed current record is written back by whichever step comes next in
// the write sequences: another process then sees it.
TEST(TableChanges, APendingChangeIsWrittenByTheNextStepOfASequence) {
  struct Step {
    const char* name;
    int (*run)(Table*);
  };
  const Step steps[] = {
      {"flush", [](Table* t) { return table_flush(t); }},
      {"unlock", [](Table* t) { return table_unlock(t); }},
      {"append_start", [](Table* t) { return table_append_start(t, 0); }},
      {"top", [](Table* t) { return table_top(t); }},
      {"skip", [](Table* t) { return table_skip(t, 1); }},
      {"close", [](Table* t) { return table_close(t); }},
  };
  for (const Step& step : steps) {
    // Made anew for each step, since every step changes the table and one of them closes it.
    test::TableFixture fx;
    Table* a = table_create(fx.settings, fx.path("chat"), kChatFields, kChatTags);
    ASSERT_NE(a, nullptr);
    for (const char* w : {"Dazur", "Wraylen"}) test::append_text(a, table_field(a, "C_WHO"), w);
    TableSettings other;
    table_lib_init(other);
    Table* b = table_open(other, fx.path("chat"));
    ASSERT_NE(b, nullptr);
    table_select_tag(b, table_tag(b, "TAG_C_WHO_"));

    // Record 1 becomes "Asp" with level 3, but so far only in the buffer of a.
    table_go(a, 1);
    field_assign(table_field(a, "C_WHO"), "Asp");
    field_assign_int(table_field(a, "C_LEVEL"), 3);
    EXPECT_EQ(step.run(a), kTableOk) << step.name;
    EXPECT_EQ(table_seek(b, "Asp"), kTableOk) << step.name;  // with its key
    EXPECT_EQ(table_record_number(b), 1) << step.name;
    EXPECT_EQ(field_long(table_field(b, "C_LEVEL")), 3) << step.name;
    // The old key must be gone from the tag too. The search for it goes on to Wraylen, the next
    // key.
    EXPECT_EQ(table_seek(b, "Dazur"), kTableAfter) << step.name;
    // Still two: starting an append writes the pending change but adds no record of its own.
    EXPECT_EQ(table_record_count(b), 2) << step.name;
    EXPECT_EQ(table_check(b), "") << step.name;
    table_lib_close_all(other);
  }
}

}  // namespace
}  // namespace wray
