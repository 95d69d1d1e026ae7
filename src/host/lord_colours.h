// LORD's colour codes (a backquote and one character) in player names,
// turned into the door layer's colour sequences:
//
//   `1 `bl`    `2 `g`     `3 `c`     `4 `r`     `5 `m`
//   `6 `y`     `7 `w`     `8 `gr`    `9 `b bl`  `0 `b g`
//   `! `b c`   `@ `b r`   `# `b m`   `$ `b y`   `% `b w`
//
// A backquote before any other character is dropped with that character, a
// backquote at the very end is dropped, everything else is copied.
#pragma once

#include <string>
#include <string_view>

namespace wray::host {

std::string convert_lord_colours(std::string_view source);

}  // namespace wray::host
