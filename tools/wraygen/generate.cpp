/*
 * Carries content through the build in one direction: sources are decoded and parsed into memory,
 * then the tables, the art and help files and, on request, a setup file are written to the game
 * directory. Faults from all sources gather in one error list, and a single entry stops the run
 * before the first write, so the writers can rely on checked data. A failure while writing ends
 * the run at once and leaves what was already written in place.
 */
#include "generate.h"

#include <vector>

#include "install/setup_dialogue.h"
#include "platform/os/dosfs.h"
#include "shipped_files.h"

namespace wray::gen {
namespace {

struct Sources {
  TalkBook talk;
  QuestBook quests;
  std::vector<std::pair<std::string, std::string>> files;  // name, converted bytes
  Errors errors;
};

// Decodes every file of content_dir/folder matching pattern.
template <typename Each>
void read_folder(const std::string& content_dir, const char* folder, const char* pattern,
                 bool allow_escape, Sources& s, Each each) {
  const std::string dir = os::join_path(content_dir, folder);
  for (const std::string& name : os::find_files(dir, pattern)) {
    const std::string path = os::join_path(dir, name);
    std::string bytes;
    if (!os::read_file(path, bytes)) {
      // An unreadable file becomes a fault and is skipped, so the remaining files are still
      // checked in the same run.
      s.errors.push_back({path, 0, 0, "cannot be read"});
      continue;
    }
    // Decoding faults do not stop the parser: it still gets the text, with ? for bad characters,
    // and can add its own faults.
    SourceText text = decode_source(path, bytes, allow_escape, s.errors);
    each(name, text);
  }
}

Sources read_sources(const std::string& content_dir) {
  Sources s;
  read_folder(content_dir, "talk", "*.txt", false, s,
              [&](const std::string&, const SourceText& t) { parse_talk_source(t, s.talk, s.errors); });
  read_folder(content_dir, "maps", "*.map", false, s,
              [&](const std::string&, const SourceText& t) { parse_map_source(t, s.quests, s.errors); });
  for (const char* folder : {"art", "help"}) {
    read_folder(content_dir, folder, "*", true, s, [&](const std::string& name, const SourceText& t) {
      // Only the bare name is kept, so art and help files land side by side in the game directory.
      s.files.emplace_back(name, text_file_bytes(t));
    });
  }
  // A folder without matching files raises no fault in the loop above, so an empty book is refused
  // here.
  if (s.talk.texts.empty()) s.errors.push_back({os::join_path(content_dir, "talk"), 0, 0, "no numbered texts"});
  if (s.quests.maps.empty()) s.errors.push_back({os::join_path(content_dir, "maps"), 0, 0, "no maps"});
  return s;
}

// Quest records the game plays that no source draws yet (it then plays the
// first record in their place).
std::string missing_maps(const QuestBook& quests) {
  std::string missing;
  for (int n = 1; n <= 97; ++n) {
    // Each number brings its own leading space: with 2 and 51 undrawn the result is " 2 51", which
    // the caller prints straight after "records".
    if (is_played_map(n) && !quests.maps.count(n)) missing += " " + std::to_string(n);
  }
  return missing;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
  // Binary mode matters: the bytes already hold CR LF, and a text-mode stream on Windows would add
  // a second CR.
  std::FILE* f = std::fopen(os::resolve_path(path).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

bool write_demo_setup(const std::string& game_dir, std::FILE* report) {
  const std::string setup = os::join_path(game_dir, kSetupFileName);
  if (os::file_exists(setup)) return true;  // the sysop's own answers stay
  SetupAnswers a;
  a.chat_dir = os::join_path(game_dir, "ZUZODUZE") + "/";
  a.bulletin_dir = os::join_path(game_dir, "BULLETIN") + "/";
  for (const std::string* dir : {&a.chat_dir, &a.bulletin_dir}) {
    if (!os::dir_exists(*dir) && !os::make_dir(*dir)) {
      std::fprintf(report, "wraygen: cannot create %s\n", dir->c_str());
      return false;
    }
  }
  // Written last, so a folder that cannot be created leaves no setup file behind and the next run
  // tries again.
  if (!os::write_text_lines(setup, setup_file_lines(a))) {
    std::fprintf(report, "wraygen: cannot write %s\n", setup.c_str());
    return false;
  }
  return true;
}

}  // namespace

int generate(const GenerateOptions& options, std::FILE* report) {
  Sources s = read_sources(options.content_dir);
  if (!s.errors.empty()) {
    for (const SourceError& e : s.errors) std::fprintf(report, "%s\n", describe(e).c_str());
    std::fprintf(report, "wraygen: %zu fault(s) in the content; nothing written\n", s.errors.size());
    return 1;
  }
  if (!os::dir_exists(options.game_dir) && !os::make_dir(options.game_dir)) {
    std::fprintf(report, "wraygen: cannot create %s\n", options.game_dir.c_str());
    return 1;
  }
  // Both tables are written while the braced list is built, talk first, before the loop tests
  // either result.
  for (const auto& [schema, failure] :
       {std::pair{"talk", write_talk_table(os::join_path(options.game_dir, "talk"), s.talk)},
        std::pair{"quest", write_quest_table(os::join_path(options.game_dir, "quest"), s.quests)}}) {
    if (!failure.empty()) {
      std::fprintf(report, "wraygen: %s table: %s\n", schema, failure.c_str());
      return 1;
    }
  }
  for (const auto& [name, bytes] : s.files) {
    const std::string path = os::join_path(options.game_dir, name);
    if (!write_bytes(path, bytes)) {
      std::fprintf(report, "wraygen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (options.demo_setup && !write_demo_setup(options.game_dir, report)) return 1;
  // Undrawn records are only a note; the exit code stays 0.
  const std::string missing = missing_maps(s.quests);
  if (!missing.empty()) std::fprintf(report, "wraygen: note: no map yet for quest records%s\n", missing.c_str());
  return 0;
}

}  // namespace wray::gen
