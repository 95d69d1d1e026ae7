/*
 * Passes a failed Outcome's exit code to door_exit; otherwise returns.
 */
#include "frame/outcome.h"

#include "platform/door/door.h"

namespace wray {

void end_run_on_failure(const Outcome& o) {
  if (o.failed()) door_exit(o.exit_code, false);
}

}  // namespace wray
