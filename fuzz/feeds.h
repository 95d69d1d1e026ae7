// Every input that reaches the program from outside, as fuzz feeds: each
// takes one input's bytes, hands them to the real code that reads that
// input, and checks what must hold whatever the bytes. The libFuzzer
// targets (`make fuzz`) call one feed each; the corpus replay in `make test`
// feeds every kept input in fuzz/corpus/<feed>/ to its feed. A feed returns
// false when an invariant broke (a crash or a sanitizer report fails anyway).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wray::fuzz {

using FeedFn = bool (*)(const std::uint8_t* data, std::size_t size);

// The door layer: a caller's keys through every prompt, drop files and the
// door's configuration file, telnet bytes from a socket.
bool feed_door_input(const std::uint8_t* data, std::size_t size);
bool feed_drop_file(const std::uint8_t* data, std::size_t size);
bool feed_telnet(const std::uint8_t* data, std::size_t size);
// The table layer: a DBF, FPT or CDX file.
bool feed_dbf(const std::uint8_t* data, std::size_t size);
bool feed_fpt(const std::uint8_t* data, std::size_t size);
bool feed_cdx(const std::uint8_t* data, std::size_t size);
// The setup file.
bool feed_setup_file(const std::uint8_t* data, std::size_t size);
// LORD's files: INFO.<node>, player.dat records, 3RDPARTY.DAT, the mail
// files and LOGNOW.TXT.
bool feed_lord_info(const std::uint8_t* data, std::size_t size);
bool feed_lord_players(const std::uint8_t* data, std::size_t size);
bool feed_lord_modules(const std::uint8_t* data, std::size_t size);
bool feed_lord_mail_news(const std::uint8_t* data, std::size_t size);
// The sysop's view: frames a client sends the node's socket, and what
// wrayspy reads from a node (a refusal, a status line, the screen stream)
// through the door layer's readers.
bool feed_view_frames(const std::uint8_t* data, std::size_t size);
bool feed_spy_reading(const std::uint8_t* data, std::size_t size);
// Records other doors write into the shared chat, message and registry
// tables.
bool feed_chat_records(const std::uint8_t* data, std::size_t size);
// A quest record's map, zone and link texts.
bool feed_quest_record(const std::uint8_t* data, std::size_t size);
// Colour codes in texts: the door's backquote sequences and LORD's codes.
bool feed_colour_codes(const std::uint8_t* data, std::size_t size);

struct Feed {
  const char* name;  // its corpus folder under fuzz/corpus/ and its target fuzz_<name>
  FeedFn fn;
};

inline constexpr Feed kFeeds[] = {
    {"door_input", feed_door_input},       {"drop_file", feed_drop_file},
    {"telnet", feed_telnet},               {"dbf", feed_dbf},
    {"fpt", feed_fpt},                     {"cdx", feed_cdx},
    {"setup_file", feed_setup_file},       {"lord_info", feed_lord_info},
    {"lord_players", feed_lord_players},   {"lord_modules", feed_lord_modules},
    {"lord_mail_news", feed_lord_mail_news}, {"view_frames", feed_view_frames},
    {"spy_reading", feed_spy_reading},     {"chat_records", feed_chat_records},   {"quest_record", feed_quest_record},
    {"colour_codes", feed_colour_codes},
};

// --- Shared by the feeds. ---

// One scratch directory per process (ending without a separator), removed at exit.
const std::string& scratch_dir();
// Writes the bytes as the whole file.
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
// An input cut at its first NUL into parts (a feed that needs several texts).
std::string_view take_part(std::string_view& rest);

}  // namespace wray::fuzz
