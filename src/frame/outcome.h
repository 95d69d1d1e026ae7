// How a step of the program came out: done, or stopped by a failure the
// run cannot go on after. This is the one way the layers above the platform
// report a failure. The step that meets it tells the caller, the sysop and
// the log what failed (it knows the file and the cause), then returns the
// Outcome to its caller instead of ending the run; each caller hands it up
// unchanged, and the application layer alone ends the run or the visit
// with the exit code it carries.
//
// The cause is the table layer's own result (code, file, operation, errno)
// when a table or file failed, and empty (code 0) for a failure that is no
// table's (a broken quest record, a caller who gives no alias).
#pragma once

#include <utility>

#include "platform/table/table.h"

namespace wray {

struct [[nodiscard]] Outcome {
  bool stopped = false;  // the run cannot go on
  int exit_code = 0;     // the run's exit code when it ends on this
  TableResult cause;     // what failed, when a table or file did

  bool failed() const { return stopped; }
  static Outcome done() { return Outcome{}; }
  static Outcome stop(int exit_code, TableResult cause = {}) {
    Outcome o;
    o.stopped = true;
    o.exit_code = exit_code;
    o.cause = std::move(cause);
    return o;
  }
};

// Ends the run (the door's exit, with its before-exit clean-up) when `o`
// failed; returns otherwise. The application layer ends a run this way on
// the Outcome handed up to it. A step reached through a word call, whose
// caller cannot be handed an Outcome, ends the run here too, as the
// ending's one other door.
void end_run_on_failure(const Outcome& o);

}  // namespace wray
