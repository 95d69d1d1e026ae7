// datecall: the date table, which holds the date of the game's last reset.
// Only maintenance and the sysop's upgrade open it.
#include "data/tables.h"
#include "frame/modules.h"

namespace wray {

Outcome data::open_date_shared() {
  TableSettings& s = data::tables().settings;
  const bool exclusive = s.open_exclusive;
  s.open_read_only = false;
  s.open_exclusive = false;
  Outcome opened = data::open_date();
  s.open_exclusive = exclusive;
  return opened;
}

CallValue datecall(std::string_view word, CallValue value) {
  static constexpr CallWord kWords[] = {
      {"opendate",
       [](CallValue v) {
         end_run_on_failure(data::open_date_shared());  // a word call's caller cannot be handed it
         return next_value(v);
       }},
      {"closedate", plain<data::close_date>},
  };
  return dispatch(kWords, word, value);
}

}  // namespace wray
