// One-line prompts and the "Any Key..." pause. Each clears the line it used
// before it returns, so the caller may reuse the row at once.
#pragma once

namespace wray {

// "Any Key..." on a cleared row 23, then any key; row 23 cleared after.
void any_key();
// The same without clearing row 23 first.
void any_key_plain();
// "Any Key..." under a report printed down the screen: when the report's
// last lines reach row 23 or below, the screen scrolls them up above the
// prompt first, so the pause never covers what was printed last.
void any_key_below_output();
// "Ready to continue?": waits for Y, y, Enter (CR or LF) only.
void ready_prompt(int row, int column);
// Yes/no with Enter for yes: waits for Y, N or Enter; false only for N.
bool yes_no_prompt(int row, int column);
// "Continue? (Y)/N": any key; false only for N.
bool continue_prompt(int row, int column);
// "(N)/Y": any key; false only for Y (every other key means no, result true).
bool no_yes_prompt(int row, int column);

}  // namespace wray
