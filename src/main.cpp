// The game program. Start-up lives in the frame; this only hands over.
#include "frame/startup.h"

int main(int argc, char** argv) { return wray::frame::run_program(argc, argv); }
