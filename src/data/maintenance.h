// Daily maintenance and the game reset (`wray maint [M|R]`).
//
// A run first takes every table of the game for itself (exclusive opens),
// waiting up to maintenance_settings().claim_seconds for a running door to
// let go. A table that stays held ends the run before anything is changed,
// naming the table, with exit code kExitTableHeld. Then it removes old
// messages, registry entries, news, the day's chat lines and players, clears
// every "on a node" mark, checks and packs each table it cleans, and on a
// reset records the best player in the hiscore table and removes every
// player. The reset date is stored only once the reset has run; form M
// resets once on the first of a month (a later run that day finds it done).
#pragma once

#include "platform/os/clock.h"

namespace wray::data {

// Maintenance modes (the command line's second word).
constexpr int kMaintenanceMonthly = 1;  // M: reset on the first of a month
constexpr int kMaintenancePlain = 3;    // anything else: never reset
constexpr int kMaintenanceReset = 4;    // R: reset now

// Exit codes of a run that did not complete (a table library error mid-run
// ends it with that error's low byte instead, as every table error does).
constexpr int kExitTableHeld = 5;     // a table stayed in use; nothing was changed
constexpr int kExitTableDamaged = 6;  // a table cannot be opened, or stays inconsistent after its pack

// The run's trace log in the game directory (the play forms keep theirs in
// GAME<node>.LOG): every step, what the run said, and every failure.
constexpr char kMaintenanceLog[] = "MAINT.LOG";

// How long a run waits for a door to let go of a table before giving up.
constexpr int kClaimSeconds = 60;

enum class MaintenanceOutput {
  kAuto,    // the screen when standard output is a terminal, else plain lines
  kScreen,  // the door layer's screen
  kPlain,   // quiet (cron): a summary on standard output only when the run
            // removed or repaired something, errors on standard error
};

struct MaintenanceSettings {
  MaintenanceOutput output = MaintenanceOutput::kAuto;
  int claim_seconds = kClaimSeconds;
};
MaintenanceSettings& maintenance_settings();

// The age test of messages, registry entries and players: a record dated
// (year, month, day) is old on `today` when it is from two or more months
// back, or from the month before and its day of month is not later than
// today's. A record with year 0 (written without a year) is judged on month
// and day alone, December counting as the month before January. A record
// dated after today is never old.
bool is_old(int year, int month, int day, const os::Date& today);

// News lines keep three days: today and the two before. A line of a later
// day of month than today is from an earlier month; on the first of a month
// nothing is removed (the lines carry no month to tell the days apart).
bool news_is_stale(int news_day, int today_day);

}  // namespace wray::data
