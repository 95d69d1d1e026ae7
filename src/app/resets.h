// Every module's state back as at program start, in one place: the test
// fixtures that run whole visits in one process call it between visits.
// A module with state of its own adds its reset here.
#pragma once

namespace wray {

void reset_all_modules();

}  // namespace wray
