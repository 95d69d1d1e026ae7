// Words of the host link that act only when LORD started the program.
#pragma once

#include "frame/dispatch.h"
#include "frame/run_values.h"

namespace wray::host {

template <void (*step)()>
CallValue in_lord_form(CallValue value) {
  if (run_values().igm_mode) step();
  return next_value(value);
}

}  // namespace wray::host
