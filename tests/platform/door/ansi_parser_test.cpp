/*
 * Checks the ANSI code in two layers. The first half feeds bytes to an AnsiParser and has a
 * handler write the callbacks into a log string, so that the order and the arguments of the calls
 * are compared as text. The parser keeps its state from one feed to the next, which lets a
 * sequence arrive in pieces. The second half feeds an AnsiInterpreter that acts on a Screen
 * through ScreenOps, and compares the colour, the cursor position and the text left there.
 */
#include "platform/door/ansi_parser.h"

#include <gtest/gtest.h>

#include <random>

namespace wray::door {
namespace {

// Writes every callback as a short token, so a case is one string.
class Recorder : public AnsiHandler {
 public:
  std::string log;
  void print(std::string_view glyphs) override { log += "P(" + std::string(glyphs) + ")"; }
  void execute(std::uint8_t c) override { log += "X(" + std::to_string(c) + ")"; }
  void esc_dispatch(std::string_view inter, std::uint8_t final) override {
    log += "E(" + std::string(inter) + static_cast<char>(final) + ")";
  }
  void csi_dispatch(const CsiSequence& seq) override {
    // Intermediates are logged first wherever they stood in the bytes: ESC [ 2 space q gives C(
    // 2q).
    log += "C(" + std::string(seq.intermediates);
    for (int i = 0; i < seq.count; ++i) log += (i ? ";" : "") + std::to_string(seq.params[i]);
    log += std::string(1, static_cast<char>(seq.final)) + ")";
  }
  void dcs_hook(const CsiSequence& seq) override { log += "H" + std::string(1, static_cast<char>(seq.final)); }
  void dcs_put(std::uint8_t c) override { log += static_cast<char>(c); }
  void dcs_unhook() override { log += "U"; }
  void osc_end(std::string_view s) override { log += "O(" + std::string(s) + ")"; }
};

std::string parse(std::string_view bytes) {
  AnsiParser p;
  Recorder r;
  p.feed(bytes, r);
  return r.log;
}

// Joins neighbouring print calls ("P(ab)P(c)" -> "P(abc)"): where a feed is
// cut, one run of text arrives as two calls.
std::string join_prints(std::string log) {
  std::size_t from = 0;
  for (std::size_t at; (at = log.find(")P(", from)) != std::string::npos;) {
    // The nearest opening parenthesis belongs to the call that ends here, and the letter before it
    // tells a print from another call. from stays put after a join, so a third piece is joined
    // too: P(a)P(b)P(c) becomes P(ab)P(c), then P(abc). The printed text must hold no parentheses
    // of its own.
    std::size_t open = log.rfind('(', at);
    if (open != std::string::npos && open > 0 && log[open - 1] == 'P') {
      log.erase(at, 3);
    } else {
      from = at + 1;
    }
  }
  return log;
}

TEST(AnsiParser, SequencesDispatchWithTheirParameters) {
  struct Case {
    std::string bytes, calls;
  };
  // No parameters at all differs from an empty one: ESC [ m reports none, ESC [ ; 5 H reports 0
  // and 5. Sixteen parameters are kept, so 17 and 18 are dropped and the sequence still runs.
  // Literals such as "\x1b" "7" are split because the hex escape would take the digit in.
  const Case cases[] = {
      {"plain \xB0\xDB", "P(plain \xB0\xDB)"},
      {"\x1b[1;31mRed", "C(1;31m)P(Red)"},
      {"\x1b[m", "C(m)"},
      {"\x1b[;5H", "C(0;5H)"},
      {"\x1b[5;H", "C(5;0H)"},
      {"\x1b[?25h", "C(?25h)"},
      {"\x1b[=2M", "C(=2M)"},
      {"\x1b[2 q", "C( 2q)"},            // intermediate after the parameter
      {"\x1b[99999999m", "C(9999m)"},      // huge numbers are cut
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m",
       "C(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m)"},
      {"\x1b[1:2m", ""},                   // colon: the sequence is ignored
      {"\x1b[1?m", ""},
      {"\x1b" "7\x1b" "8", "E(7)E(8)"},
      {"\x1b(B", "E((B)"},
      {"a\r\n\x07\x08\x09", "P(a)X(13)X(10)X(7)X(8)X(9)"},
      {"\x1b[1\r2m", "X(13)C(12m)"},       // a control inside executes at once
      {"\x1b[12\x18m", "X(24)P(m)"},       // CAN cancels
      {"\x1b[12\x1am", "X(26)P(m)"},       // SUB cancels
      {"\x1b[12\x1b[3m", "C(3m)"},         // ESC starts afresh
      {"\x1b[1\x7fm", "C(1m)"},            // DEL is ignored
      {"\x1b[1\xC4m", "P(\xC4)P(m)"},      // a glyph byte cuts the sequence
      {"\x1b]0;title\x07z", "O(0;title)P(z)"},
      {"\x1b]2;t\x1b\\z", "O(2;t)E(\\)P(z)"},
      {"\x1bPq#1\x1b\\", "Hq#1UE(\\)"},
      {"\x1b_app\x1b\\ok", "E(\\)P(ok)"},
      {"\x1b\x1b[1m", "C(1m)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.bytes), c.calls) << c.bytes;
  }
}

TEST(AnsiParser, SequencesSplitAcrossCallsContinue) {
  const std::string text = "A\x1b[1;33mB\x1b[2J\x1b[10;20HC\x1b]0;x\x07\x1b[0mD\x1bPq\x1b\\E";
  std::string whole = parse(text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    AnsiParser p;
    Recorder r;
    p.feed(std::string_view(text).substr(0, cut), r);
    p.feed(std::string_view(text).substr(cut), r);
    std::string log = join_prints(r.log);
    EXPECT_EQ(log, whole) << "cut at " << cut;
  }
}

TEST(AnsiParser, UnfinishedSequencesWaitAndResetClearsThem) {
  AnsiParser p;
  Recorder r;
  p.feed("\x1b[12", r);
  EXPECT_FALSE(p.in_ground());
  EXPECT_EQ(p.state(), AnsiParser::State::kCsiParam);
  p.feed(";4", r);
  p.feed("H", r);
  EXPECT_TRUE(p.in_ground());
  EXPECT_EQ(r.log, "C(12;4H)");
  p.feed("\x1b", r);
  EXPECT_EQ(p.state(), AnsiParser::State::kEscape);
  // Without the reset the pending ESC would join with [x into a control sequence; after it, both
  // characters are plain text.
  p.reset();
  p.feed("[x", r);
  EXPECT_EQ(r.log, "C(12;4H)P([x)");
}

TEST(AnsiParser, GarbageNeverStopsTheParser) {
  std::mt19937 rng(42);
  AnsiParser p;
  Recorder r;
  std::string junk;
  for (int round = 0; round < 2000; ++round) {
    junk.clear();
    int n = static_cast<int>(rng() % 64);
    for (int i = 0; i < n; ++i) {
      // Half of the picks give ESC, [, ; or a digit, so real sequences often begin in the noise;
      // the other half give any byte value.
      int pick = static_cast<int>(rng() % 8);
      junk.push_back(pick == 0 ? '\x1b' : pick == 1 ? '[' : pick == 2 ? ';' :
                     pick == 3 ? static_cast<char>('0' + rng() % 10) : static_cast<char>(rng()));
    }
    p.feed(junk, r);
    r.log.clear();
  }
  // Whatever state it was left in, CAN brings it back to plain text.
  p.feed("\x18ok", r);
  EXPECT_TRUE(p.in_ground());
  // Just the last five characters are compared, since CAN may be logged ahead of the text.
  EXPECT_EQ(r.log.substr(r.log.size() - 5), "P(ok)");
}

// ---- the interpreter on a screen ----

struct Interpreted {
  // The order matters: members are built as declared, and ops is made from screen and ansi from
  // ops.
  Screen screen;
  ScreenOps ops{screen};
  AnsiInterpreter ansi{ops};
  explicit Interpreted(std::string_view bytes) { ansi.feed(bytes); }
  int pos() const { return screen.row() * 100 + screen.col(); }
};

TEST(AnsiInterpreter, ColoursFromSgr) {
  struct Case {
    const char* bytes;
    int attr;
  };
  // The low four bits are the text colour with 8 for bright, the next three the background, and
  // 0x80 is blink: 5;33;41 gives 0x80 + 0x40 + 0x06 = 0xC6. Reverse swaps the colours, 0x53 to
  // 0x35, and 8 hides text by copying the background, 0x24 to 0x22. In 38;5;200;32 the first three
  // are passed over together, or the 5 would set blink.
  const Case cases[] = {
      {"\x1b[1;31m", 0x0C},     {"\x1b[0;44m", 0x17},   {"\x1b[5;33;41m", 0xC6},
      {"\x1b[1m\x1b[m", 0x07},  {"\x1b[1;32m\x1b[22m", 0x02}, {"\x1b[5m\x1b[25m", 0x07},
      {"\x1b[36;45m\x1b[7m", 0x35}, {"\x1b[31;42m\x1b[8m", 0x22}, {"\x1b[1;34;46m\x1b[39;49m", 0x0F},
      {"\x1b[38;5;200;32m", 0x02}, {"\x1b[48;2;1;2;3;35m", 0x05}, {"\x1b[99m", 0x07},
  };
  for (const Case& c : cases) EXPECT_EQ(Interpreted(c.bytes).screen.attr(), c.attr) << c.bytes;
}

TEST(AnsiInterpreter, CursorMovesAreClamped) {
  struct Case {
    const char* bytes;
    int pos;  // row * 100 + col
  };
  // The screen is 25 rows by 80 columns, so 99;99 ends at 2580. A missing count moves by one and a
  // missing coordinate is 1.
  const Case cases[] = {
      {"\x1b[10;20H", 1020}, {"\x1b[H", 101},        {"\x1b[5f", 501},   {"\x1b[99;99H", 2580},
      {"\x1b[10;20H\x1b[3A", 720}, {"\x1b[A", 101},  {"\x1b[10;20H\x1b[B", 1120},
      {"\x1b[40B", 2501}, {"\x1b[5C", 106},  {"\x1b[200C", 180}, {"\x1b[1;10H\x1b[4D", 106},
      {"\x1b[1;10H\x1b[40D", 101}, {"\x1b[3;5H\x1b[30G", 330}, {"\x1b[3;5H\x1b[7d", 705},
      {"\x1b[4;4H\x1b[s\x1b[9;9H\x1b[u", 404}, {"\x1b[4;4H\x1b" "7\x1b[H\x1b" "8", 404},
      {"\x1b[12;12H\x1b[2J", 101},
  };
  for (const Case& c : cases) EXPECT_EQ(Interpreted(c.bytes).pos(), c.pos) << c.bytes;
}

TEST(AnsiInterpreter, ErasesInTheCurrentColour) {
  struct Case {
    const char* erase;
    const char* row2, *row3, *row4;
  };
  // Rows 2-4 hold "abcdef"; the cursor is at row 3, column 3.
  const Case cases[] = {
      {"\x1b[K", "abcdef", "ab", "abcdef"},    {"\x1b[0K", "abcdef", "ab", "abcdef"},
      {"\x1b[1K", "abcdef", "   def", "abcdef"}, {"\x1b[2K", "abcdef", "", "abcdef"},
      {"\x1b[J", "abcdef", "ab", ""},          {"\x1b[1J", "", "   def", "abcdef"},
      {"\x1b[2J", "", "", ""},
  };
  for (const Case& c : cases) {
    // The erase includes the cursor's cell: from column 3, K leaves ab and 1K blanks three cells.
    Interpreted t("\x1b[2Habcdef\r\nabcdef\r\nabcdef\x1b[3;3H\x1b[44m");
    t.ansi.feed(c.erase);
    EXPECT_EQ(t.screen.row_text(2), c.row2) << c.erase;
    EXPECT_EQ(t.screen.row_text(3), c.row3) << c.erase;
    EXPECT_EQ(t.screen.row_text(4), c.row4) << c.erase;
  }
  Interpreted t("abc\x1b[44m\x1b[1;2H\x1b[K");
  EXPECT_EQ(t.screen.attr_at(1, 1), 0x07);
  EXPECT_EQ(t.screen.attr_at(1, 2), 0x17);
  EXPECT_EQ(t.pos(), 102);
}

TEST(AnsiInterpreter, ControlBytesShowTheirGlyphs) {
  // The length is given because the bytes include a NUL, where a plain C string would end. CAN,
  // SUB and DEL show glyphs here, although inside a sequence they cancel it or are ignored.
  Interpreted t(std::string("\x01\x02\x03\x0b\x0e\x18\x1a\x7f\0z", 10));
  EXPECT_EQ(t.screen.row_text(1), "\x01\x02\x03\x0b\x0e\x18\x1a\x7fz");  // NUL shows nothing
}

}  // namespace
}  // namespace wray::door
