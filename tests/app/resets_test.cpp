// The reset registry: every module's reset is listed in it, and one call
// brings the modules' state back as at program start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/resets.h"
#include "chat/chat.h"
#include "data/players.h"
#include "data/talk.h"
#include "frame/run_values.h"
#include "game/game_state.h"

namespace wray {
namespace {

// The reset_ functions the modules' headers declare (the registry's own
// header aside), read from the sources.
std::set<std::string> declared_resets() {
  // Matches only resets that return void and take no arguments, with free spacing: "void
  // reset_chat();" yields reset_chat through group 1. A reset declared in another shape would not
  // be seen here.
  const std::regex declaration(R"(\bvoid\s+(reset_\w+)\s*\(\s*\)\s*;)");
  std::set<std::string> names;
  const std::filesystem::path src = std::filesystem::path(WRAY_SOURCE_DIR) / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::filesystem::path& path = entry.path();
    // Only headers count, so a reset that is local to a .cpp file need not be registered.
    if (!entry.is_regular_file() || path.extension() != ".h") continue;
    if (path.lexically_relative(src).string().starts_with("platform/")) continue;  // below the modules
    if (path.lexically_relative(src) == "app/resets.h") continue;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = text.str();
    // The iterator keeps pointing into the searched string, which is why the text is held in code
    // for the whole loop. A default-constructed iterator marks the end.
    for (std::sregex_iterator it(code.begin(), code.end(), declaration), end; it != end; ++it)
      names.insert((*it)[1].str());
  }
  return names;
}

TEST(ResetRegistry, ListsEveryResetTheModulesDeclare) {
  std::set<std::string> listed;
  for (const ModuleReset& module : module_resets()) {
    // insert reports false in second when the name is already there, which exposes a double entry
    // the set would otherwise hide.
    EXPECT_TRUE(listed.insert(module.name).second) << module.name << " is listed twice";
    EXPECT_NE(module.reset, nullptr) << module.name;
  }
  const std::set<std::string> declared = declared_resets();
  // Two empty sets would pass both loops below without comparing anything.
  ASSERT_FALSE(declared.empty());
  // The comparison runs both ways: a new reset must be registered, and a registered name must
  // still be declared in some header.
  for (const std::string& name : declared) EXPECT_TRUE(listed.count(name)) << name << " is not in the registry";
  for (const std::string& name : listed) EXPECT_TRUE(declared.count(name)) << name << " is declared by no module";
}

TEST(ResetRegistry, OneCallBringsEveryModuleBackAsAtStart) {
  // Each field gets a value other than its starting one, so a module left out of the call shows up
  // below.
  run_values().node_number = 7;
  visit_state().player_alias = "Danny";
  game::game().run.game_stage = 3;
  talk_text_buffer() = "a line of text";
  chat::chat_state().signed_on = true;
  chat::chat_state().chat_row = 12;
  chat::compose_state().addressee_alias = "Rayo";

  reset_all_modules();

  EXPECT_EQ(run_values().node_number, 0);
  EXPECT_EQ(visit_state().player_alias, "");
  EXPECT_EQ(game::game().run.game_stage, 0);
  EXPECT_EQ(talk_text_buffer(), "");
  EXPECT_FALSE(chat::chat_state().signed_on) << "a second visit in one process would sign off the first's caller";
  // The starting row is 2, not 0, so merely zeroing the chat state would fail here.
  EXPECT_EQ(chat::chat_state().chat_row, 2);
  EXPECT_EQ(chat::compose_state().addressee_alias, "");
}

}  // namespace
}  // namespace wray
