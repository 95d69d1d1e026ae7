// The date table, which holds the date of the game's last reset. Only
// maintenance and the sysop's upgrade open it.
#include "data/tables.h"

namespace wray::data {

Outcome open_date_shared() {
  TableSettings& s = tables().settings;
  const bool exclusive = s.open_exclusive;
  s.open_read_only = false;
  s.open_exclusive = false;
  Outcome opened = open_date();
  s.open_exclusive = exclusive;
  return opened;
}

}  // namespace wray::data
