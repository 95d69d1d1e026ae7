// What a game won or lost of LORD's statistics: shown, turned into
// experience in this game (two points a unit) and added to the caller's LORD
// record, which reaches player.dat at exit.
#pragma once

#include <cstdint>

#include "frame/dispatch.h"
#include "host/host_state.h"

namespace wray::host {

// The nine gains that convert, each worth twice its value; negative gains
// lower the total (32-bit wrap-around, never undefined).
std::int32_t converted_total(const HostEarnings& gains);

// "loadvals": sex, horse, fairy and maximum hit points from LORD into the gains.
void load_values(HostState& host);
// "earnings": the gains applied to the LORD record and the drop file's
// fairy, then cleared (sex, horse and fairy stay).
void apply_earnings(HostState& host);

// Rows 1 to 14 of the conversion screen for gains and the experience the
// caller had in this game; returns the experience with the total added.
std::int32_t show_conversion(const HostEarnings& gains, std::int32_t beginning);
// The conversion screen: adds the total to the caller's experience here,
// then waits for the caller.
void convert_earnings();
// The end of every game: the conversion, the LORD record, the score list,
// then quit_game; never returns.
[[noreturn]] void finish_with_earnings();
// "Earnings for today": the gains collected so far. Returns value plus one.
CallValue show_earnings(CallValue value);

}  // namespace wray::host
