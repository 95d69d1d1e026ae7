// Tables of an older layout: a table that lacks a field of the catalogue
// is rebuilt with the catalogue's fields and tags, keeping every record
// (deleted ones stay deleted) and every value whose field both layouts
// have. The old files stay beside the new ones as NAME.dbf.old (and .cdx.old).
#pragma once

#include <string>
#include <vector>

#include "data/table_schemas.h"

namespace wray::install {

// The catalogue fields the table's data file lacks; empty when it has them
// all or cannot be read.
std::vector<std::string> missing_fields(const data::TableSchema& schema);

// Rebuilds the table when it lacks a catalogue field, saying so on the
// local console. False when it needed a rebuild that could not be done
// (the table in use, or a file step refused); the table is then as it was.
bool bring_layout_up_to_date(const data::TableSchema& schema);

}  // namespace wray::install
