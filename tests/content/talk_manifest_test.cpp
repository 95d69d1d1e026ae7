// The numbered texts: the hand-kept manifest against the sources, the built
// talk table and the numbers the program's sources print.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "content/content_files.h"

#if WRAY_HAVE_TABLE_LAYER
#include "platform/table/table.h"
#endif

namespace wray::content {
namespace {

// Parse errors fail the calling test through ADD_FAILURE but do not stop it; the numbers that
// could be read are still returned.
std::set<long> manifest() {
  std::vector<std::string> errors;
  const std::string text = read_file(content_dir() + "/talk/MANIFEST");
  std::set<long> numbers = parse_manifest(text, errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  return numbers;
}

std::map<long, TalkText> talk_sources() {
  std::vector<std::string> errors;
  auto texts = parse_talk_sources(files_ending(content_dir() + "/talk", ".txt"), errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  return texts;
}

TEST(TalkManifest, ParsesNumbersRangesAndNotes) {
  std::vector<std::string> errors;
  // A range includes both ends, so 1-3 gives 1, 2 and 3. Text after # is dropped, which is why
  // neither 99 nor 5 may appear in the set.
  EXPECT_EQ(parse_manifest("1-3 7  # note 99\n\n# 5\n400\n", errors), (std::set<long>{1, 2, 3, 7, 400}));
  EXPECT_TRUE(errors.empty());
  // 12x is no number and 9-4 runs backwards. Each adds one error to the list, which was still
  // empty, hence the 2 below.
  parse_manifest("12x 9-4\n", errors);
  EXPECT_EQ(errors.size(), 2u);
}

TEST(TalkManifest, ListsTheTextsEveryPartOfTheGameNeeds) {
  const std::set<long> numbers = manifest();
  // A few numbers from each corner of the game, so a manifest cut short fails.
  for (long n : {1L, 6L, 7L, 70L, 92L, 94L, 162L, 196L, 228L, 249L, 258L, 323L, 400L, 462L, 477L,
                 495L, 502L, 519L, 541L, 557L, 584L, 592L, 617L})
    EXPECT_TRUE(numbers.count(n)) << n;
}

TEST(TalkManifest, EveryRequiredNumberHasAText) {
  const auto texts = talk_sources();
  for (long n : manifest()) {
    auto it = texts.find(n);
    // This must be an ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(it, texts.end()) << "text " << n << " is in the manifest but in no talk source";
    EXPECT_FALSE(it->second.lines.empty()) << "text " << n << " has no line";
  }
}

TEST(TalkManifest, EveryWrittenTextIsListed) {
  const std::set<long> numbers = manifest();
  for (const auto& [n, text] : talk_sources())
    EXPECT_TRUE(numbers.count(n)) << text.file << ":" << text.line_number << ": text " << n
                                  << " is not in the manifest";
}

// Every literal text number the program prints must be a required one.
TEST(TalkManifest, ProgramPrintsOnlyListedNumbers) {
  const std::set<long> numbers = manifest();
  // Only a literal number directly after the parenthesis is captured, so a call that passes a
  // variable is not looked at. The leading \b lets frame::talk_words through but not my_talk_rows,
  // since an underscore counts as part of a word.
  const std::regex call(R"(\btalk_(?:rows|at|lines|words|print)\s*\(\s*(\d+)\b)");
  int calls = 0;
  const std::string src = std::string(WRAY_SOURCE_DIR) + "/src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || !(path.ends_with(".cpp") || path.ends_with(".h"))) continue;
    const std::string code = read_file(path);
    for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
      ++calls;
      const long n = std::stol((*it)[1].str());
      EXPECT_TRUE(numbers.count(n)) << path << " prints text " << n << ", which the manifest lacks";
    }
  }
  // The count goes into the test report for information; no expectation depends on it.
  RecordProperty("talk_calls", calls);
}

TEST(TalkManifest, ScannerFindsEachPrintStyle) {
  // This repeats the pattern of ProgramPrintsOnlyListedNumbers; change both together, or this test
  // no longer describes the scan.
  const std::regex call(R"(\btalk_(?:rows|at|lines|words|print)\s*\(\s*(\d+)\b)");
  const std::string code =
      "talk_rows(70, 19, 1); frame::talk_words( 560 ); talk_at(n, 1, 1); talk_lines(541);"
      " talk_print(12, 1, 1, 4); my_talk_rows(9);";
  std::vector<std::string> found;
  for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it)
    found.push_back((*it)[1].str());
  // talk_at(n, 1, 1) is absent because its first argument is no literal, and my_talk_rows(9)
  // because no word boundary precedes its talk_. The blanks around 560 do not matter.
  EXPECT_EQ(found, (std::vector<std::string>{"70", "560", "541", "12"}));
}

// The name is compared in lower case, so TALK.DBF is found too, but the path is returned as
// spelled on disk. With the error_code overload a directory that cannot be opened yields no
// entries, and so an empty string instead of an exception.
std::string find_talk_table(const std::string& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "talk.dbf") return entry.path().string();
  }
  return "";
}

TEST(TalkManifest, BuiltTalkTableHoldsEveryRequiredNumber) {
  const std::string dbf = find_talk_table(WRAY_GAME_DIR);
  if (dbf.empty()) GTEST_SKIP() << "no talk table in " << WRAY_GAME_DIR << " yet (the generator builds it)";
#if WRAY_HAVE_TABLE_LAYER
  TableSettings settings;
  table_lib_init(settings);
  settings.report_failed_open = false;
  settings.open_read_only = true;
  // Cuts the four characters of ".dbf", so "dir/talk.dbf" becomes "dir/talk". The open is tried
  // with this base name first and with the full path only if that fails.
  const std::string base = dbf.substr(0, dbf.size() - 4);
  Table* talk = table_open(settings, base);
  if (talk == nullptr) talk = table_open(settings, dbf);
  ASSERT_NE(talk, nullptr) << "cannot open " << dbf;
  Field* number = table_field(talk, "t_number");
  ASSERT_NE(number, nullptr);
  std::map<long, std::size_t> lines;  // records (lines) of each text
  // Records marked deleted stay in the file until a pack, so they are passed over and do not count
  // as lines.
  for (int r = table_top(talk); r == kTableOk && !table_eof(talk); r = table_skip(talk, 1))
    if (!table_is_deleted(talk)) ++lines[field_long(number)];
  table_close(talk);
  // This loop has to run before the comparison below: there lines[n] inserts a zero entry for an
  // absent text, after which count(n) would find it.
  for (long n : manifest()) EXPECT_TRUE(lines.count(n)) << "text " << n << " is missing from " << dbf;
  // Every text keeps all its lines, empty ones included.
  for (const auto& [n, text] : talk_sources())
    EXPECT_EQ(lines[n], text.lines.size()) << "text " << n << " has another number of lines in " << dbf;
#else
  GTEST_SKIP() << "the table layer is not built yet, so " << dbf << " cannot be read";
#endif
}

}  // namespace
}  // namespace wray::content
