/*
 * Turns the argument list into a StartPlan, a plain record that the start-up code then acts on;
 * nothing here opens a file or prints. plan_start strips a leading -d DIR, lets form_of pick the
 * form from the first word and has refusal_of check the rest. Help, version and refused plans
 * return early, before node, modes and file names are worked out. The T form checks its numbers
 * last, so a plan can still turn into a refusal at the very end.
 */
#include "app/command_line.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace wray {
namespace {

constexpr int kLocalNode = 99;
constexpr std::size_t kUserNameWidth = 35;
constexpr std::size_t kTalkLineWidth = 95;

bool same_word(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The first words that name a form; any other word is a plain BBS door.
struct FormWord {
  const char* word;
  RunForm form;
};
// Searched without regard to case, so `t` and `T` both select the writer. A word added here can no
// longer be the first word of a door.
constexpr FormWord kFormWords[] = {
    {"sysop", RunForm::kConsole},   {"maint", RunForm::kMaintenance},
    {"T", RunForm::kTalkWriter},    {"local", RunForm::kLocal},
    {"LORD", RunForm::kLord},
};

// has_args keeps an empty command line, which opens the console, apart from an empty first word,
// which matches no entry and becomes a door.
RunForm form_of(const std::string& first, bool has_args) {
  if (!has_args) return RunForm::kConsole;
  for (const FormWord& entry : kFormWords) {
    if (same_word(first, entry.word)) return entry.form;
  }
  return RunForm::kDoor;
}

// refusal_of turns away unknown letters before this is called, so in plan_start mode 3 stands for
// a missing letter.
int maintenance_mode_of(const std::string& word) {
  if (same_word(word, "M")) return 1;
  if (same_word(word, "R")) return 4;
  return 3;
}

bool is_maintenance_letter(const std::string& word) {
  return word.empty() || same_word(word, "M") || same_word(word, "R");
}

// A node as a BBS or LORD writes it: decimal digits.
bool is_node_number(const std::string& text) {
  // The empty test is needed because find_first_not_of finds nothing in an empty string either. A
  // sign fails too, so `-1` is refused for the console.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Why the arguments select no run, or empty when they do. The play forms
// take their words as the BBS gives them (a node that is no number is node
// 0); the sysop's tools take exactly theirs. The T form checks its numbers
// when it writes.
std::string refusal_of(const std::vector<std::string>& args, RunForm form) {
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  // rfind from position 0 can match only at the start, so this tests for a leading dash.
  // plan_start sets the help and version forms first, which keeps their dashes from being refused
  // here.
  if (!args.empty() && form == RunForm::kDoor && arg(0).rfind('-', 0) == 0)
    return "unknown option " + arg(0);
  switch (form) {
    case RunForm::kMaintenance:
      if (!is_maintenance_letter(arg(1))) return "unknown maintenance letter " + arg(1) + " (M or R)";
      if (args.size() > 2) return "maint takes one letter, not " + arg(2);
      break;
    case RunForm::kConsole:
      if (args.size() >= 2 && !is_node_number(arg(1))) return "the node " + arg(1) + " is not a number";
      if (args.size() > 2) return "sysop takes one node, not " + arg(2);
      break;
    default: break;
  }
  return {};
}

std::string name_of(const char* format, int node) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, node);
  return buf;
}

}  // namespace

bool is_play_form(RunForm form) {
  return form == RunForm::kLocal || form == RunForm::kLord || form == RunForm::kDoor;
}

namespace {

// Leading signed decimal, saturated at +-limit instead of overflowing.
long saturated_value(const std::string& text, long limit) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // With limit 32767, `40000` is set to 32768, and a further digit makes it 327680 or more,
    // which drops back to 32768. The result is then 32767, or -32768 after a minus sign.
    if (value > limit) value = limit + 1;  // stays past the limit, never wraps
  }
  if (negative) return -std::min(value, limit + 1);
  return std::min(value, limit);
}

// A whole signed decimal with nothing else but blanks around it, within 32
// bits; "" when it is one, else why not.
std::string whole_number_problem(const std::string& text, std::int32_t& value) {
  std::size_t i = 0, end = text.size();
  while (i < end && text[i] == ' ') ++i;
  while (end > i && text[end - 1] == ' ') --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) return "is not a whole number";
  long long v = 0;
  for (; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return "is not a whole number";
    // Past 2147483648 v stops growing, but the loop goes on so that a later non-digit is still
    // reported as such. The sign is applied afterwards: -2147483648 passes, 2147483648 is out of
    // range.
    if (v <= 2147483648LL) v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return "is out of range";
  value = static_cast<std::int32_t>(v);
  return "";
}

// The text number is checked first, so when both are wrong only that one is reported. A plan field
// is written only if its number passes.
std::string talk_refusal(const std::string& number, const std::string& line, StartPlan& plan) {
  if (std::string why = whole_number_problem(number, plan.talk_number); !why.empty())
    return "Text number \"" + number + "\" " + why + ".";
  if (std::string why = whole_number_problem(line, plan.talk_line); !why.empty())
    return "Line number \"" + line + "\" " + why + ".";
  return "";
}

}  // namespace

int numeric_value(const std::string& text) {
  const long v = saturated_value(text, 32767);
  return static_cast<int>(v);
}

std::int32_t wide_numeric_value(const std::string& text) {
  return static_cast<std::int32_t>(saturated_value(text, 2147483646L));
}

const char* usage_text() {
  return "usage: wray [-d DIR] ...              DIR: the game directory (default: the program's\n"
         "                                     own when SETUP.FIL is there, else the working one)\n"
         "       wray                          the sysop's console: install, upgrade, uninstall\n"
         "       wray sysop [NODE]             the same\n"
         "       wray maint [M|R]              daily maintenance (M: also the monthly reset on\n"
         "                                     the 1st, R: reset the game now)\n"
         "       wray T NUMBER LINE TEXT       writes line LINE of numbered text NUMBER\n"
         "       wray local [NAME]             local play as NAME (default Sysop) on node 99\n"
         "       wray LORD NODE [CUSTOM]       LORD's in-game module on NODE\n"
         "       wray WORD NODE [WORD] [CUSTOM]  a BBS door on NODE (any other first word)\n"
         "       wray --help | --version\n"
         "Words in any case. CUSTOM as the third of three arguments reads CONFIG<NODE>.CFG.\n";
}

StartPlan plan_start(const std::vector<std::string>& given) {
  StartPlan plan;
  std::vector<std::string> args = given;
  // Removing the pair moves the form word to index 0, so the argument counts below, including the
  // three that CUSTOM needs, leave -d out.
  if (args.size() >= 2 && args[0] == "-d") {
    plan.game_dir = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  plan.form = form_of(arg(0), !args.empty());
  // A lone -d, also one left after a full -d pair, would otherwise count as a door word and be
  // refused as an unknown option.
  if (args.size() == 1 && args[0] == "-d") {
    plan.refusal = "-d needs the game directory";
    plan.form = RunForm::kRefused;
    return plan;
  }
  if (!args.empty() && (arg(0) == "--help" || arg(0) == "-h")) plan.form = RunForm::kHelp;
  if (!args.empty() && arg(0) == "--version") plan.form = RunForm::kVersion;
  plan.refusal = refusal_of(args, plan.form);
  if (!plan.refusal.empty()) plan.form = RunForm::kRefused;
  if (plan.form == RunForm::kHelp || plan.form == RunForm::kVersion || plan.form == RunForm::kRefused)
    return plan;
  plan.igm_mode = plan.form == RunForm::kLord;

  // The node: the second argument when there is one (and always in the local
  // form); the door layer's own node (still 0) otherwise.
  if (args.size() >= 2 || plan.form == RunForm::kLocal) {
    // In the local form this word is a name, so `local Bob` gives door node 0 and the log
    // GAME0.LOG, while node_number becomes 99 below.
    plan.node_number = numeric_value(arg(1));
    plan.door_node = plan.node_number;
  }

  switch (plan.form) {
    case RunForm::kMaintenance:
      plan.setup_mode = 2;
      plan.maintenance_mode = maintenance_mode_of(arg(1));
      break;
    case RunForm::kLocal:
      plan.node_number = kLocalNode;
      plan.user_name = args.size() >= 2 ? arg(1) : "Sysop";
      if (plan.user_name.size() > kUserNameWidth) plan.user_name.resize(kUserNameWidth);
      plan.setup_mode = 2;
      break;
    case RunForm::kTalkWriter:
    case RunForm::kLord:
    case RunForm::kDoor:
      plan.setup_mode = 1;
      break;
    default:
      break;
  }

  const bool play = is_play_form(plan.form);
  plan.force_local = !play || plan.form == RunForm::kLocal;
  plan.log_writer = play;
  plan.log_disabled = !play;
  plan.log_name = name_of("GAME%d.LOG", plan.door_node);
  // `LORD 3 CUSTOM` gives CONFIG3.CFG; `LORD 3 X CUSTOM` has four arguments and keeps CONFIG.CFG.
  const bool custom = args.size() == 3 && same_word(args[2], "CUSTOM");
  plan.config_name = custom ? name_of("CONFIG%d.CFG", plan.door_node) : "CONFIG.CFG";

  if (plan.form == RunForm::kConsole) plan.tables_mode = 2;
  if (play || plan.form == RunForm::kTalkWriter) plan.tables_mode = 1;

  if (plan.form == RunForm::kTalkWriter) {
    plan.talk_read_only = false;
    // Text numbers run to 99999: a 16-bit value would turn 40000 into 32767.
    plan.refusal = talk_refusal(arg(1), arg(2), plan);
    if (!plan.refusal.empty()) plan.form = RunForm::kRefused;
    // Only the fourth argument is the text, so a text with spaces has to arrive as one argument.
    plan.talk_text = arg(3).substr(0, kTalkLineWidth);
  }
  return plan;
}

}  // namespace wray
