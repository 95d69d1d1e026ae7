// datecall: the date table, which holds the date of the game's last reset.
// Only maintenance and the sysop's upgrade open it.
#include "data/tables.h"
#include "frame/modules.h"

namespace wray {
namespace {

// The date table is opened shared whatever the other opens of the run do:
// no door uses it, and the upgrade and maintenance may meet on it.
void open_date_shared() {
  TableSettings& s = data::tables().settings;
  const bool exclusive = s.open_exclusive;
  s.open_read_only = false;
  s.open_exclusive = false;
  data::open_date();
  s.open_exclusive = exclusive;
}

}  // namespace

CallValue datecall(std::string_view word, CallValue value) {
  static constexpr CallWord kWords[] = {
      {"opendate", plain<open_date_shared>},
      {"closedate", plain<data::close_date>},
  };
  return dispatch(kWords, word, value);
}

}  // namespace wray
