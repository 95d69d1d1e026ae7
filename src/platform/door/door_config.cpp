/*
 * Turns keyword lines into changes to the control block, the door settings and, for SharedFiles, a
 * mode held outside both. read_config_file passes its lines one by one to apply_config_line, which
 * searches the fixed table first and then the list that door_config_keyword fills, so a program
 * must register its keywords before the file is read. Complaints gather in problems and never stop
 * the reading; a value refused by a built-in keyword leaves its setting as it was.
 */
#include "platform/door/door_config.h"

#include <cctype>
#include <functional>
#include <cstdlib>
#include <strings.h>

#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"
#include "platform/os/text.h"

namespace wray::door {
namespace {

using os::trim_space;

// "HH:MM" or "HHMM" to minutes after midnight; -1 when malformed.
int parse_clock_time(const std::string& v) {
  int h = -1, m = -1;
  char extra;
  // The trailing %c must find nothing: "08:30x" converts three items, not two, and is refused.
  if (std::sscanf(v.c_str(), "%d:%d%c", &h, &m, &extra) != 2) {
    // For "0830" the first scan has already put 830 in h, and this one overwrites it with 8 and
    // 30. Without the length check "123" would pass as 12:03.
    if (v.size() != 4 || std::sscanf(v.c_str(), "%2d%2d%c", &h, &m, &extra) != 2) return -1;
  }
  // 24:00 is allowed and gives 1440, so an exclusive end can take in the last minute of the day.
  if (h < 0 || h > 24 || m < 0 || m > 59 || (h == 24 && m != 0)) return -1;
  return h * 60 + m;
}

// yes/no/on/off/true/false/1/0; -1 when none of them.
int parse_switch(const std::string& v) {
  static const char* const kYes[] = {"yes", "on", "true", "1"};
  static const char* const kNo[] = {"no", "off", "false", "0"};
  for (const char* y : kYes)
    if (strcasecmp(v.c_str(), y) == 0) return 1;
  for (const char* n : kNo)
    if (strcasecmp(v.c_str(), n) == 0) return 0;
  return -1;
}

// Holds references only, so it must not outlive the apply_config_line call that builds it.
struct Ctx {
  DoorControl& c;
  DoorSettings& s;
  std::vector<std::string>& problems;
  const std::string& keyword;
  const std::string& value;
  void bad() { problems.push_back("bad value for " + keyword + ": " + value); }
};

void set_paging_hours(Ctx& x) {
  char a[16] = "", b[16] = "";
  if (std::sscanf(x.value.c_str(), "%15s %15s", a, b) != 2) return x.bad();
  // Both times are parsed before either is stored, so a bad second one cannot leave half a new
  // pair.
  int start = parse_clock_time(a), end = parse_clock_time(b);
  if (start < 0 || end < 0) return x.bad();
  x.s.page_start_minute = start;
  x.s.page_end_minute = end;
}

void set_clock_field(Ctx& x, int& field) {
  int t = parse_clock_time(x.value);
  if (t < 0) return x.bad();
  field = t;
}

void set_inactivity(Ctx& x) {
  char* end = nullptr;
  long v = std::strtol(x.value.c_str(), &end, 10);
  // Refuses text with no digits and trailing text such as "300s". Zero passes, and count_idle
  // takes it as no timeout. The range is checked while v is still a long, so the cast to int
  // cannot overflow.
  if (end == x.value.c_str() || *end != '\0' || v < 0 || v > 24L * 3600) return x.bad();
  x.c.inactivity_seconds = static_cast<int>(v);
}

void set_stalled_write(Ctx& x) {
  char* end = nullptr;
  long v = std::strtol(x.value.c_str(), &end, 10);
  // Unlike the inactivity timeout, zero is refused here.
  if (end == x.value.c_str() || *end != '\0' || v < 1 || v > 3600) return x.bad();
  x.c.stalled_write_seconds = static_cast<int>(v);
}

void set_utf8(Ctx& x) {
  int v = parse_switch(x.value);
  if (v < 0) return x.bad();
  x.c.utf8_remote = v == 1;
}

// The shared-file-system mode for a game directory whose file system the
// program does not recognise as shared (os/shared_fs.h).
void set_shared_files(Ctx& x) {
  int v = parse_switch(x.value);
  if (v < 0) return x.bad();
  os::force_shared_files(v == 1);
}

void set_name_line(Ctx& x) {
  if (strcasecmp(x.value.c_str(), "alias") == 0 || strcasecmp(x.value.c_str(), "handle") == 0)
    x.s.use_alias = true;
  else if (strcasecmp(x.value.c_str(), "real") == 0 || strcasecmp(x.value.c_str(), "name") == 0)
    x.s.use_alias = false;
  else
    x.bad();
}

struct Keyword {
  const char* word;
  // A plain function pointer, so the table's lambdas cannot capture; whatever they need comes
  // through Ctx.
  void (*apply)(Ctx&);
};

// The keywords, in the order README.md lists them.
const Keyword kKeywords[] = {
    {"SysopName", [](Ctx& x) { x.c.sysop_name = x.value; }},
    {"BBSName", [](Ctx& x) { x.c.bbs_name = x.value; }},
    {"PagingHours", set_paging_hours},
    {"PageStart", [](Ctx& x) { set_clock_field(x, x.s.page_start_minute); }},
    {"PageEnd", [](Ctx& x) { set_clock_field(x, x.s.page_end_minute); }},
    {"InactivityTimeout", set_inactivity},
    {"StalledWriteTimeout", set_stalled_write},
    {"UTF8Output", set_utf8},
    {"UserNameLine", set_name_line},
    {"SharedFiles", set_shared_files},
    {"NoFossil", [](Ctx&) {}},  // a serial-port setting with no meaning on this system
};

// Keywords the program added for its own settings.
struct ProgramKeyword {
  std::string word;
  std::function<void(const std::string&)> apply;
};
std::vector<ProgramKeyword>& program_keywords() {
  // Built on the first call, so keywords can be registered even during static initialisation.
  static std::vector<ProgramKeyword> keywords;
  return keywords;
}

}  // namespace

void apply_config_line(const std::string& raw, DoorControl& control, DoorSettings& settings,
                       std::vector<std::string>& problems) {
  std::string line = trim_space(raw);
  if (line.empty() || line[0] == ';') return;
  // "PagingHours 8:00 22:00" splits at the first blank, leaving "8:00 22:00" as the value. A
  // keyword alone gets an empty value.
  std::size_t gap = 0;
  while (gap < line.size() && !std::isspace(static_cast<unsigned char>(line[gap]))) ++gap;
  std::string keyword = line.substr(0, gap);
  std::string value = trim_space(line.substr(gap));
  for (const Keyword& k : kKeywords) {
    if (strcasecmp(k.word, keyword.c_str()) != 0) continue;
    Ctx x{control, settings, problems, keyword, value};
    k.apply(x);
    return;
  }
  // Reached only when no built-in keyword matched, so a program keyword cannot replace a built-in
  // one.
  for (const ProgramKeyword& k : program_keywords()) {
    if (strcasecmp(k.word.c_str(), keyword.c_str()) != 0) continue;
    k.apply(value);
    return;
  }
  problems.push_back("unknown keyword: " + keyword);
}

bool read_config_file(const std::string& path, DoorControl& control, DoorSettings& settings,
                      std::vector<std::string>& problems) {
  std::vector<std::string> lines;
  // Starting at kMissing keeps an empty path silent, since the read is then skipped.
  os::ReadRefusal why = os::ReadRefusal::kMissing;
  if (path.empty() || !os::read_text_lines(os::resolve_path(path), lines, os::kMaxTextFileBytes, &why)) {
    // Missing means the defaults; anything else is worth the sysop's notice.
    if (why != os::ReadRefusal::kMissing) problems.push_back(std::string("not read: it ") + os::refusal_text(why));
    return false;
  }
  for (const std::string& l : lines) apply_config_line(l, control, settings, problems);
  return true;
}

}  // namespace wray::door

namespace wray {

void door_config_keyword(const std::string& keyword,
                         std::function<void(const std::string& value)> apply) {
  auto& keywords = door::program_keywords();
  // Registering a word again, in any case, replaces its handler, so the list holds no duplicates.
  for (auto& k : keywords) {
    if (strcasecmp(k.word.c_str(), keyword.c_str()) == 0) {
      k.apply = std::move(apply);
      return;
    }
  }
  keywords.push_back({keyword, std::move(apply)});
}

}  // namespace wray
