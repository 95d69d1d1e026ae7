// Interim versions of the dispatchers and direct calls whose modules have not
// been built yet. A dispatcher here knows no words, so every word does what
// the convention says for an unknown one; a direct call notes on the local
// console (standard error) and in the trace log that its part is missing and
// returns, so the run goes on or ends cleanly. Each module removes its
// entries here when it lands.
#include "frame/modules.h"

namespace wray {

}  // namespace wray
