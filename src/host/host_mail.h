// Mail between LORD players, in LORD's directory:
//   ale<n>       the message being written by record n (private to it)
//   mail<n>.dat  the mailbox of record n, appended to under its lock
//
// A message as written:
//     `#The Wraylen hands you this from `0<sender's name>`# from the MURKDELVE!
//   `0-=-=...-=-`2                        (the rule, 80 characters with the line end)
//   `%  <each typed line>                 (or one of four fixed lines when none)
//   `%<blank>
//   `-<sender's record number, at least three digits>
//   <empty line>
// Delivery copies it line by line into the mailbox without trailing blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wray::host {

// The fixed line sent for an empty message, n from 1 to 4.
const char* fixed_mail_line(int n);

// The ale file's text ("\n" line ends); fixed is the fixed line's number,
// used when no line was typed.
std::string mail_message(const std::string& sender_name, int sender_number,
                         const std::vector<std::string>& typed, int fixed);
// What delivery appends for an ale file's contents ("\n" line ends).
std::string mailbox_text(std::string_view ale_bytes);

// "jot": asks for a recipient, then write_mail.
void send_mail();
// Reads the lines from the caller, writes ale<sender> and delivers it.
void write_mail();
// Appends ale<sender> to mail<recipient>.dat and deletes it.
void deliver_mail();

}  // namespace wray::host
