// doordemo: a small door over the door layer, for trying a BBS set-up and
// for the tests that drive the layer through real lines.
//
//   doordemo local             the local console
//   doordemo <drop file> [n]   as a BBS door on node n (stdio or telnet socket)
//   doordemo <drop file> n flood   the same, first sending a megabyte of text
//   doordemo <drop file> n keyflood   the flood after the caller's first key
//
// DOORDEMO_CONFIG names a door configuration file to read (none by default).
//
// It greets the caller in colour, sends a byte 255, asks for a name and a
// yes/no answer, and says goodbye. The before-exit callback reports on
// standard error, so a test can see that it ran on every ending.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/door/door.h"

namespace {

int run(int argc, char** argv) {
  wray::DoorControl& c = wray::door_control();
  std::string form = argc > 1 ? argv[1] : "local";
  if (form == "local") c.force_local = true;
  else c.drop_path = form;
  if (argc > 2) c.node = std::atoi(argv[2]);
  c.local_view_socket = "WRAYSPY." + std::to_string(c.node);  // in the working directory
  const char* config = std::getenv("DOORDEMO_CONFIG");
  c.config_reader = config != nullptr;
  if (config) c.config_file = config;
  c.log_writer = false;
  c.program_name = "Door demo";
  c.before_exit = [] { std::fprintf(stderr, "before-exit callback ran\n"); };

  wray::door_init();
  wray::door_clr_scr();
  wray::door_printf("`bright cyan`Welcome to the door demo, `bright white`%s`bright cyan`!\r\n",
                    c.user_name.c_str());
  std::string mode = argc > 3 ? argv[3] : "";
  if (mode == "keyflood") wray::door_get_key(true);  // a key first, then the flood
  if (mode == "flood" || mode == "keyflood")
    for (int i = 0; i < 16384; ++i) wray::door_printf("%s", "a line of text flooding the line\r\n");
  wray::door_printf("`yellow`A byte 255 follows: ");
  wray::door_putch('\xff');
  wray::door_printf("\r\n`grey`Your name: ");
  std::string name;
  wray::door_input_str(name, 20, 32, 127);
  wray::door_printf("\r\nPlay again? (y/n) ");
  char answer = wray::door_get_answer("yn");
  wray::door_printf("\r\n`bright green`Bye %s (%c)\r\n", name.c_str(), answer);
  wray::door_exit(0, false);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const wray::DoorExit& e) {
    return e.errorlevel;
  }
}
