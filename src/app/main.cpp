// The game program. Start-up lives in the application layer; this only hands over.
#include "app/startup.h"

int main(int argc, char** argv) { return wray::app::run_program(argc, argv); }
