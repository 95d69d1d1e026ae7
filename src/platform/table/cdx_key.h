// Index keys. Character keys are the field text, blank-padded; numbers and
// dates are 8-byte keys whose byte order (memcmp) is the numeric order: the
// IEEE-754 double written big-endian with the sign bit flipped when the
// value is not negative, every bit inverted when it is. Dates are their
// Julian day number as such a number. 4-byte integer keys (VFP) are
// big-endian with the sign bit flipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/table/dbf_format.h"

namespace wray::table {

enum class KeyType { kChar, kNumber, kInteger };

std::string number_key(double value);
double key_number(const unsigned char* key);
std::string integer_key(std::int32_t value);
std::int32_t key_integer(const unsigned char* key);
// Julian day number of a proleptic Gregorian date.
long julian_day(int year, int month, int day);

// A key expression: one field, or character fields joined with '+', or
// numeric fields summed with '+'.
struct KeyExpression {
  KeyType type = KeyType::kChar;
  int length = 0;               // key bytes
  bool is_date = false;
  std::vector<int> fields;      // indexes into the table's fields
};

// Parses an expression against the fields; false when not understood.
bool parse_key_expression(const std::string& text, const std::vector<DbfField>& fields,
                          KeyExpression& out);

// The key of a record (the record buffer, deletion byte first).
std::string make_key(const KeyExpression& e, const std::vector<DbfField>& fields,
                     const char* record);

// Parses a numeric field's text (blanks are 0).
double field_number(const char* text, int width);

}  // namespace wray::table
