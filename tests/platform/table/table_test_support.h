// Helpers shared by the table layer's tests.
#pragma once

#include <string>

#include "platform/os/clock.h"
#include "platform/table/table.h"
#include "support/tempdir.h"

namespace wray::test {

// Settings as the game uses them in a door run, on a fixed clock.
struct TableFixture {
  TempDir dir;
  TableSettings settings;
  os::FakeClock clock{1766000000000};
  TableFixture() {
    os::set_clock(&clock);
    table_lib_init(settings);
    settings.report_failed_open = false;
    settings.refuse_overwrite = false;
    settings.open_exclusive = false;
    settings.lock_on_read = false;
    settings.lock_tries = 1;
    settings.open_read_only = false;
  }
  ~TableFixture() {
    table_lib_close_all(settings);
    os::set_clock(nullptr);
  }
  std::string path(const std::string& name) const { return dir.file(name); }
};

// Adds one record with the shared-mode write sequence.
inline void append_text(Table* t, Field* f, const std::string& value) {
  table_append_start(t, 0);
  table_blank(t);
  field_assign(f, value);
  table_append(t);
  table_flush(t);
  table_unlock(t);
}

}  // namespace wray::test
