/*
 * Appends entries to LORD's daily news: news_bytes joins text and separator by mode, and
 * append_locked does the locked write for the formatted, plain and install entries alike.
 */
#include "host/host_news.h"

#include <fcntl.h>

#include <cstdarg>
#include <cstdio>

#include "frame/modules.h"
#include "host/host_text.h"
#include "host/shared_access.h"
#include "platform/door/door.h"

namespace wray::host {

// The header's extern declaration gives this const array external linkage.
const char kNewsSeparator[] = "`.                                `2-`0=`2-`0=`2-`0=`2-\n";

namespace {

void append_locked(std::string_view bytes) {
  const std::string path = lord_file("LOGNOW.TXT");
  get_access_hard(path);
  const bool written = write_dos_text(path, O_WRONLY | O_CREAT | O_APPEND, bytes);
  unlock_file(path);
  // A failed write is only logged, after the unlock, and the run goes on.
  if (!written) door_log_write(format("News could not be written to %s.", path.c_str()));
}

}  // namespace

std::string news_bytes(int mode, std::string_view text) {
  if (mode == kNewsTextOnly) return std::string(text);
  if (mode == kNewsSeparatorOnly) return kNewsSeparator;
  // No line end is added between the two, so the text has to bring its own.
  return std::string(text) + kNewsSeparator;
}

void news_append(int mode, std::string_view text) { append_locked(news_bytes(mode, text)); }

void news_printf(int mode, const char* fmt, ...) {
  char text[kNewsTextMax + 1];
  va_list args;
  va_start(args, fmt);
  // Longer text is cut at 245 characters, before the separator is added, so the separator stays
  // whole.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  news_append(mode, text);
}

// The game's arrival in LORD's news: two lines in LORD's colour codes, then
// LORD's separator.
void news_install() {
  std::string bytes;
  bytes += "`#A mysterious Wraylen emerges from the shadows...\n";
  bytes += "`!The murkdelve...the Murkdelve...the MURKDELVE!\n";
  bytes += kNewsSeparator;
  append_locked(bytes);
}

}  // namespace wray::host
