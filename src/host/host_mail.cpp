/*
 * Writes a note from the caller to another LORD player and puts it in that player's mailbox.
 * send_mail picks the recipient through the name search, write_mail builds the whole message in
 * the sender's ale file, and deliver_mail copies that file into the mailbox under its lock. The
 * recipient is not passed along: deliver_mail takes it from other_number in the shared HostState,
 * so a player has to be picked first. File failures end the run.
 */
#include "host/host_mail.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "frame/modules.h"
#include "frame/screen.h"
#include "frame/ticks.h"
#include "host/host_state.h"
#include "host/host_text.h"
#include "host/player_search.h"
#include "host/shared_access.h"
#include "platform/door/door.h"
#include "platform/os/clock.h"
#include "platform/os/dosfs.h"
#include "platform/os/shared_fs.h"

namespace wray::host {
namespace {

constexpr const char* kFixedLines[] = {
    "`%  `!HELP ME! I'm in the Murkdelve!\n",
    "`%  `!Beware the Zombies in the Murkdelve!\n",
    "`%  `!MUMMIES in the Murkdelve! I want my Mommie!\n",
    "`%  `!Battling the ghouls in the Murkdelve.\n",
};

const char kRule[] =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2\n";

std::string ale_file(int sender) { return lord_file(format("ale%d", sender)); }
std::string mailbox_file(int recipient) { return lord_file(format("mail%d.dat", recipient)); }

// The game draws its chances from a generator seeded with the clock's whole
// seconds; so does the choice of the fixed line. The generator spreads
// neighbouring seeds over its whole range: a simple linear one (minstd) gives
// the same first quarter for hours of neighbouring seconds.
int draw_fixed_line() {
  std::mt19937 random(static_cast<std::mt19937::result_type>(os::now_seconds()));
  // Both bounds are included, matching the 1 to 4 that fixed_mail_line takes.
  return std::uniform_int_distribution<int>(1, 4)(random);
}

// An empty line ends the input and is not stored, so pressing ENTER at once returns an empty list,
// which makes write_mail choose a fixed line.
std::vector<std::string> read_typed_lines() {
  std::vector<std::string> typed;
  for (;;) {
    set_fg(kWhite);
    door_printf("> ");
    std::string line;
    door_input_str(line, 74, 32, 127);
    door_printf("\n\r");
    if (line.empty()) return typed;
    typed.push_back(line);
  }
}

}  // namespace

// A number outside 1 to 4 falls back to the first line, so the index stays inside the table.
const char* fixed_mail_line(int n) { return kFixedLines[(n >= 1 && n <= 4 ? n : 1) - 1]; }

std::string mail_message(const std::string& sender_name, int sender_number,
                         const std::vector<std::string>& typed, int fixed) {
  std::string text = format("  `#The Wraylen hands you this from `0%.*s`# from the MURKDELVE!\n",
                            static_cast<int>(sender_name.size()), sender_name.c_str());
  text += kRule;
  for (const std::string& line : typed) text += "`%  " + line + "\n";
  if (typed.empty()) text += fixed_mail_line(fixed);
  text += "`% \n";
  // Pads to three digits but never cuts: record 7 gives 007 and record 1234 stays 1234.
  text += format("`-%03d\n", sender_number);
  text += "\n";
  return text;
}

// Rebuilds the text line by line, so a last line without a line end gains one: "a\nb" becomes
// "a\nb\n". Empty input gives empty output, and a final line end adds no extra blank line.
std::string mailbox_text(std::string_view ale_bytes) {
  std::string out;
  std::size_t pos = 0;
  while (pos < ale_bytes.size()) {
    std::size_t nl = ale_bytes.find('\n', pos);
    if (nl == std::string_view::npos) nl = ale_bytes.size();
    out += trim_line_end(ale_bytes.substr(pos, nl - pos));
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

void send_mail() {
  clear_rows_from(1);
  door_set_cursor(1, 1);
  set_fg(kLightRed);
  talk_words(524);
  door_set_cursor(2, 1);
  set_fg(kWhite);
  door_printf("Name or partial name or ENTER to go through list: ");
  door_set_cursor(3, 1);
  std::string wanted;
  door_input_str(wanted, 50, 32, 127);
  door_printf("\n\r");
  // Without a pick the screen is cleared and nothing is written.
  const bool picked = find_host_player(wanted) == 1;
  clear_rows_from(1);
  door_set_cursor(1, 1);
  if (!picked) return;
  set_fg(kLightCyan);
  talk_lines(522);
  write_mail();
  set_fg(kLightMagenta);
  door_printf("\n\n");
  talk_words(523);
  dot_pause(3);
}

void write_mail() {
  const HostState& host = host_state();
  const std::vector<std::string> typed = read_typed_lines();
  // The 0 is never looked up, because mail_message uses the number only when no line was typed.
  const int fixed = typed.empty() ? draw_fixed_line() : 0;
  const std::string path = ale_file(record_number());
  const std::string text = mail_message(record_name(host.player), record_number(), typed, fixed);
  // Mail is written from a word call (lordcall "jot"), whose caller cannot
  // be handed an Outcome: a failure ends the run here.
  if (!write_dos_text(path, O_WRONLY | O_CREAT | O_TRUNC, text)) {
    end_run_on_failure(shared_open_failed(path, "Shared open of mailfile failed."));
  }
  deliver_mail();
}

void deliver_mail() {
  const std::string ale = ale_file(record_number());
  const int fd = os::open_shared(ale, O_RDONLY, os::Share::kDenyNone);
  if (fd < 0) end_run_on_failure(shared_open_failed(ale, "Shared open of mailfile failed."));
  std::string bytes;
  read_whole(fd, bytes);
  os::close_file(fd);

  const std::string mailbox = mailbox_file(host_state().other_number);
  // The ale file is read and closed before the lock is taken, so the mailbox is held only for the
  // append.
  get_access_hard(mailbox);
  const bool delivered = write_dos_text(mailbox, O_WRONLY | O_CREAT | O_APPEND, mailbox_text(bytes));
  // Released before the result is checked, since a failure ends the run and would leave the
  // mailbox locked.
  unlock_file(mailbox);
  if (!delivered) end_run_on_failure(shared_open_failed(mailbox, "Shared open of alefile failed."));
  // Reached only after a successful append, so a failed delivery leaves the message in the ale
  // file.
  os::remove_file(ale);
}

}  // namespace wray::host
