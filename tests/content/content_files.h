// Readers for the game's content sources under content/: the numbered-text
// sources, the hand-kept list of required text numbers, and UTF-8 decoding.
// The content tests read the sources directly, so they do not wait for the
// generator that turns them into the shipped tables.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace wray::content {

// The repository's content folder.
std::string content_dir();

// A whole file's bytes; empty when it cannot be read.
std::string read_file(const std::string& path);

// The files of a folder whose names end in the suffix, sorted by name.
std::vector<std::string> files_ending(const std::string& dir, const std::string& suffix);

// UTF-8 to code points; a malformed byte becomes U+FFFD.
std::u32string decode_utf8(const std::string& text);

// Columns a text takes on the screen: its characters outside backtick
// colour descriptions.
int visible_width(const std::u32string& line);

// One numbered text of the sources: its lines and where it was written.
struct TalkText {
  std::vector<std::u32string> lines;
  std::string file;
  int line_number = 0;
};

// Parses talk sources (the "@N" format). Problems such as a number written
// twice are added to errors.
std::map<long, TalkText> parse_talk_sources(const std::vector<std::string>& files,
                                            std::vector<std::string>& errors);

// Parses the manifest of required numbers: numbers and N-M ranges, "#" notes.
std::set<long> parse_manifest(const std::string& text, std::vector<std::string>& errors);

}  // namespace wray::content
