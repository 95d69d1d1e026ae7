/*
 * Turns a key expression into a field list and a key type, then turns records into fixed-length
 * byte strings that memcmp puts in value order. parse_key_expression runs first; its KeyExpression
 * tells make_key which fields to read and how to encode them. Both need the same field vector,
 * since the expression holds indexes into it. Numbers and dates go through a double, four-byte
 * integers through integer_key, and character fields are copied as stored. No state is kept
 * between calls.
 */
#include "platform/table/cdx_key.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace wray::table {

// Inverting a negative's bits makes larger magnitudes sort lower, and flipping the sign bit puts
// the rest above them: -1 gives 40 0F FF.., 0 gives 80 00.. and 1 gives BF F0...
std::string number_key(double value) {
  if (value == 0) value = 0;  // -0 sorts as 0
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits = (bits >> 63) ? ~bits : bits ^ (1ull << 63);
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
  return key;
}

// A set top bit marks a value that was not negative, the reverse of the double's own sign bit.
double key_number(const unsigned char* key) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | key[i];
  bits = (bits >> 63) ? bits ^ (1ull << 63) : ~bits;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Flipping the sign bit moves negatives below zero in unsigned order: -1 becomes 7F FF FF FF and 1
// becomes 80 00 00 01.
std::string integer_key(std::int32_t value) {
  std::uint32_t u = static_cast<std::uint32_t>(value) ^ 0x80000000u;
  std::string key(4, '\0');
  for (int i = 0; i < 4; ++i) key[i] = static_cast<char>(u >> (24 - 8 * i));
  return key;
}

std::int32_t key_integer(const unsigned char* key) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | key[i];
  return static_cast<std::int32_t>(u ^ 0x80000000u);
}

long julian_day(int y, int m, int d) {
  // a is 1 for January and February, which then count as months 10 and 11 of the year before, so a
  // leap day ends its year. For 2000-01-01, yy is 6799, mm is 10 and the result is 2451545.
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

double field_number(const char* text, int width) {
  char buf[64];
  int n = width < 63 ? width : 63;
  // strtod needs a terminating NUL, which the copy supplies; text past 63 characters is ignored.
  std::memcpy(buf, text, static_cast<std::size_t>(n));
  buf[n] = '\0';
  return std::strtod(buf, nullptr);
}

// A field keeps at most 10 characters of its name; Visual FoxPro writes key
// expressions with the long name its database container knows, so a longer
// name is matched on its first 10.
static int find_field(const std::vector<DbfField>& fields, const std::string& long_name) {
  const std::string name = long_name.substr(0, 10);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Lengths must agree, so a name never matches on a mere prefix of a field's name.
    if (fields[i].name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(fields[i].name[k])) ==
             std::toupper(static_cast<unsigned char>(name[k]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

static std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool parse_key_expression(const std::string& text, const std::vector<DbfField>& fields,
                          KeyExpression& out) {
  // On a false return, out may be left partly filled.
  out = KeyExpression{};
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    std::string term = trimmed(text.substr(start, plus == std::string::npos ? plus : plus - start));
    int f = find_field(fields, term);
    if (f < 0) return false;
    out.fields.push_back(f);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  char type = fields[out.fields[0]].type;
  for (int f : out.fields) {
    char t = fields[f].type;
    bool numeric = t == 'N' || t == 'F';
    // N and F mix freely; otherwise every term must have the first one's type, so C+N fails.
    if (numeric != (type == 'N' || type == 'F') || (t != type && !numeric)) return false;
  }
  switch (type) {
    case 'C':
      out.type = KeyType::kChar;
      for (int f : out.fields) out.length += fields[f].width;
      // LeafReader rebuilds keys in a buffer of this many bytes (kMaxKey).
      return out.length <= 240;
    case 'N':
    case 'F':
      out.type = KeyType::kNumber;
      out.length = 8;
      return true;
    case 'D':
      out.type = KeyType::kNumber;
      out.is_date = true;
      out.length = 8;
      // make_key reads just the first field of a date, so a sum of dates is refused here.
      return out.fields.size() == 1;
    case 'I':
      out.type = KeyType::kInteger;
      out.length = 4;
      return out.fields.size() == 1 && fields[out.fields[0]].width == 4;
    default:
      return false;
  }
}

static double date_value(const char* p) {
  int v[8];
  for (int i = 0; i < 8; ++i) {
    // A blank or malformed date becomes number 0.
    if (p[i] < '0' || p[i] > '9') return 0;
    v[i] = p[i] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
  return static_cast<double>(julian_day(y, m, d));
}

std::string make_key(const KeyExpression& e, const std::vector<DbfField>& fields,
                     const char* record) {
  switch (e.type) {
    case KeyType::kChar: {
      std::string key;
      key.reserve(static_cast<std::size_t>(e.length));
      for (int f : e.fields) key.append(record + fields[f].offset, static_cast<std::size_t>(fields[f].width));
      return key;
    }
    case KeyType::kNumber: {
      if (e.is_date) return number_key(date_value(record + fields[e.fields[0]].offset));
      double sum = 0;
      for (int f : e.fields) sum += field_number(record + fields[f].offset, fields[f].width);
      return number_key(sum);
    }
    case KeyType::kInteger: {
      const auto* p = reinterpret_cast<const unsigned char*>(record + fields[e.fields[0]].offset);
      // The record holds the integer little-endian; p[3] is widened first because shifting it as
      // an int could overflow into the sign bit.
      std::uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
      return integer_key(static_cast<std::int32_t>(u));
    }
  }
  return std::string();
}

}  // namespace wray::table
