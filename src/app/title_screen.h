// The title screen every visit opens with: the GAME.ANS art, the game's
// credits from the numbered texts, and the version line at row 23, column 58.
#pragma once

namespace wray {

void title_screen();

}  // namespace wray
