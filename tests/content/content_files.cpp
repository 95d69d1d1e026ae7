/*
 * Reads talk sources and a manifest of numbers into containers keyed by text number.
 * parse_talk_sources loads each path through read_file and passes the text lines through
 * decode_utf8, while parse_manifest works on text already in memory. Both parsers append problems
 * to the caller's error list and carry on with the next line or word, so one pass can report
 * several. The functions share no state and can be called in any order.
 */
#include "content/content_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wray::content {

std::string content_dir() { return std::string(WRAY_SOURCE_DIR) + "/content"; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> files_ending(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error code overload turns a folder that cannot be opened into an empty range, so the
  // result is then an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // The name must be longer than the suffix, which skips a file called just ".txt" and keeps the
    // subtraction below from wrapping.
    if (entry.is_regular_file() && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(entry.path().string());
  }
  // Directory iteration has no guaranteed order, and parse_talk_sources depends on file order when
  // a number is repeated.
  std::sort(found.begin(), found.end());
  return found;
}

std::u32string decode_utf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the count of continuation bytes: 110 means 1, 1110 means 2,
    // 11110 means 3. A stray continuation byte matches none of them and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // The negative case is tested first because adding -1 to the unsigned index would wrap. The
    // second half catches a sequence cut off by the end of the text.
    if (extra < 0 || i + extra >= text.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload. For E2 82 AC, 0xE2 & 0x0F is 2, and the two steps
    // below make 0x82 and then 0x20AC.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(ok ? cp : U'\uFFFD');
    // After a bad continuation byte only the lead is skipped, so the bytes behind it are decoded
    // afresh: E2 41 42 gives U+FFFD, A, B.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

int visible_width(const std::u32string& line) {
  int width = 0;
  bool in_colour = false;
  for (char32_t c : line) {
    // The backticks themselves take no column, so "`b w`A1" is 2 wide. An unclosed one hides the
    // rest of the line.
    if (c == U'`')
      in_colour = !in_colour;
    else if (!in_colour)
      ++width;
  }
  return width;
}

std::map<long, TalkText> parse_talk_sources(const std::vector<std::string>& files,
                                            std::vector<std::string>& errors) {
  std::map<long, TalkText> texts;
  for (const std::string& file : files) {
    std::istringstream in(read_file(file));
    std::string raw;
    TalkText* current = nullptr;
    int line_number = 0;
    while (std::getline(in, raw)) {
      ++line_number;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (raw.size() >= 1 && raw[0] == '@' && (raw.size() < 2 || raw[1] != '@')) {
        char* end = nullptr;
        const long number = std::strtol(raw.c_str() + 1, &end, 10);
        if (end == raw.c_str() + 1) {
          errors.push_back(file + ":" + std::to_string(line_number) + ": no number after @");
          // Lines below a bad header are dropped until the next good one, so they do not join the
          // text before it.
          current = nullptr;
          continue;
        }
        auto [it, fresh] = texts.try_emplace(number);
        // The message needs the earlier file name, so it is built before the assignment below
        // replaces the old text with the new one.
        if (!fresh)
          errors.push_back(file + ":" + std::to_string(line_number) + ": text " +
                           std::to_string(number) + " already written in " + it->second.file);
        it->second = TalkText{{}, file, line_number};
        // The pointer stays good while more texts are added, because std::map does not move its
        // elements.
        current = &it->second;
        continue;
      }
      if (current == nullptr) continue;  // comments before the first text
      if (raw.rfind("@@", 0) == 0) raw.erase(0, 1);
      current->lines.push_back(decode_utf8(raw));
    }
  }
  // Blank lines inside a text stay and only those at its end go. A text left with no lines keeps
  // its entry.
  for (auto& [number, text] : texts)
    while (!text.lines.empty() && text.lines.back().empty()) text.lines.pop_back();
  return texts;
}

std::set<long> parse_manifest(const std::string& text, std::vector<std::string>& errors) {
  std::set<long> numbers;
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // Without a "#" find returns npos, and substr then keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      long first = 0, last = 0;
      char dash = 0;
      std::istringstream w(word);
      if (!(w >> first)) {
        errors.push_back("MANIFEST:" + std::to_string(line_number) + ": not a number: " + word);
        continue;
      }
      // A lone number is a range of one. In "12-15" the first read stops at the dash, then the
      // dash and 15 follow; "15-12" and "5-" are refused as bad ranges.
      last = first;
      if (w >> dash) {
        if (dash != '-' || !(w >> last) || last < first) {
          errors.push_back("MANIFEST:" + std::to_string(line_number) + ": bad range: " + word);
          continue;
        }
      }
      for (long n = first; n <= last; ++n) numbers.insert(n);
    }
  }
  return numbers;
}

}  // namespace wray::content
