/*
 * Copies the built talk and quest table files into a test's directory, passing over those not
 * built; a failed copy or a missing talk.dbf makes the result false.
 */
#include "support/shipped_files.h"

#include <filesystem>

namespace wray::test {

bool copy_shipped_tables(const std::string& dir) {
  namespace fs = std::filesystem;
  bool talk_found = false;
  for (const char* name : {"talk.dbf", "talk.cdx", "quest.dbf", "quest.fpt", "quest.cdx"}) {
    fs::path from = fs::path(WRAY_GAME_DIR) / name;
    std::error_code ec;
    if (!fs::exists(from, ec)) continue;
    fs::copy_file(from, fs::path(dir) / name, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    talk_found |= std::string(name) == "talk.dbf";
  }
  return talk_found;
}

}  // namespace wray::test
