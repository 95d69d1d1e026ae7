// Writes what the generator read into a game directory: the talk and quest
// tables through the game's own table layer, and the art and help files as
// code-page-437 text with CR LF line ends.
#pragma once

#include <string>

#include "map_source.h"
#include "source_text.h"
#include "talk_source.h"

namespace wray::gen {

// Each returns "" on success, else what failed. The table is replaced.
std::string write_talk_table(const std::string& path, const TalkBook& book);
std::string write_quest_table(const std::string& path, const QuestBook& book);

}  // namespace wray::gen
