/*
 * Keeps the single RunValues object that callers share by reference.
 */
#include "frame/run_values.h"

namespace wray {
namespace {
RunValues values;
}

RunValues& run_values() { return values; }
void reset_run_values() { values = RunValues{}; }

}  // namespace wray
