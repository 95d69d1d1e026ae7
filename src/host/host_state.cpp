/*
 * Holds the run's single HostState; a reset assigns defaults in place, so references handed out
 * earlier stay valid but see cleared values.
 */
#include "host/host_state.h"

#include "frame/modules.h"

namespace wray {
namespace host {
namespace {
HostState g_host;
}  // namespace

HostState& host_state() { return g_host; }
void reset_host_state() { g_host = HostState{}; }

}  // namespace host

HostTerminal host_terminal() {
  const host::HostInfo& info = host::host_state().info;
  return HostTerminal{info.graphics_mode == 3, info.rip, info.time_limit};
}

}  // namespace wray
