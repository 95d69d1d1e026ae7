#include "platform/door/colour.h"

#include <gtest/gtest.h>

namespace wray::door {
namespace {

TEST(Colour, DescriptionsGiveTheirAttribute) {
  struct Case {
    const char* description;
    int attr;
  };
  const Case cases[] = {
      {"b m", 0x0D},          // bright magenta
      {"b bk", 0x08},         // dark grey
      {"f r", 0x84},          // flashing red
      {"b f r", 0x8C},        // bright flashing red
      {"b w", 0x0F},          // bright white
      {"gy", 0x07},           // grey
      {"gr", 0x07},           // no such name: stays grey
      {"", 0x07},
      {"y", 0x06},            // yellow without bright is brown
      {"br", 0x06},
      {"b y", 0x0E},
      {"w bl", 0x17},         // second colour word is the background
      {"b y bl", 0x1E},
      {"r g bl", 0x14},       // a later colour word sets the background again
      {"f bl r b", 0xC9},     // modifiers anywhere: bright blue on red, flashing
      {"r b", 0x0C},          // bright after the colour keeps it
      {"B  M", 0x0D},         // upper case, several blanks
      {"\tb\tc\t", 0x0B},     // tabs separate too
      {"Bm", 0x07},           // one unknown word
      {"xx b zz m", 0x0D},    // unknown words skipped
      {"bright magenta", 0x07},  // the kit's long names are not installed
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_colour(c.description, short_colour_names()), c.attr) << c.description;
}

TEST(Colour, NamesAreReplaceableAndCutToTheirLimit) {
  ColourNames names = default_colour_names();
  EXPECT_EQ(parse_colour("bright magenta", names), 0x0D);
  EXPECT_EQ(parse_colour("b m", names), 0x07);
  set_colour_name(names, kMagentaWord, "PURPLE");
  EXPECT_EQ(parse_colour("Bright purple", names), 0x0D);
  set_colour_name(names, kRedWord, std::string(40, 'R'));
  EXPECT_EQ(names[kRedWord].size(), kMaxColourName);
  EXPECT_EQ(parse_colour(std::string(32, 'r'), names), 0x04);
  set_colour_name(names, kColourWordCount, "X");  // out of range: ignored
  // Words over 39 characters match nothing, even a long name's prefix.
  set_colour_name(names, kBlueWord, std::string(32, 'L'));
  EXPECT_EQ(parse_colour(std::string(40, 'l'), names), 0x07);
}

// Text runs as [..], colours as {hex}.
std::string runs_shown(const std::vector<ColourRun>& runs) {
  std::string got;
  for (const ColourRun& r : runs) {
    if (r.sets_attr) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "{%02x}", r.attr);
      got += hex;
    } else {
      got += "[" + std::string(r.text) + "]";
    }
  }
  return got;
}

TEST(Colour, FormattedTextSplitsIntoTextAndColourRuns) {
  struct Case {
    const char* text;
    const char* expected;  // text runs as [..], colours as {hex}
  };
  const Case cases[] = {
      {"`b w`Ready to continue? `gy`Y or Enter", "{0f}[Ready to continue? ]{07}[Y or Enter]"},
      {"plain", "[plain]"},
      {"", ""},
      {"``x", "{07}[x]"},
      {"a`b r`", "[a]{0c}"},
      {"50` off", "[50` off]"},                 // a lone backtick is printed
      {"`b r`one`two", "{0c}[one`two]"},
      {"`b g`(`b y`Y`b g`)es", "{0a}[(]{0e}[Y]{0a}[)es]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs_shown(split_colour_runs(c.text, short_colour_names())), c.expected) << c.text;
  }
}

// Text a caller typed: only codes of colour names colour it; every other
// backtick shows, and the search for a code goes on from the next one.
TEST(Colour, TypedTextShowsEveryBacktickThatOpensNoColourCode) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"BQA `r`RED` %s %n `b y`YEL ENDA", "[BQA ]{04}[RED` %s %n ]{0e}[YEL ENDA]"},
      {"50`% off `r`RED` done", "[50`% off ]{04}[RED` done]"},
      {"`b r`Blood`gy`hound", "{0c}[Blood]{07}[hound]"},   // as the colour help shows
      {"`B W BL`white on blue", "{1f}[white on blue]"},    // names in any case
      {"a lone ` stays", "[a lone ` stays]"},
      {"``empty", "[``empty]"},                           // no word: no code
      {"`b gr`half a code", "[`b gr`half a code]"},      // one word no name
      {"`r", "[`r]"},
      {"end`r`", "[end]{04}"},
      {"```r`x", "[``]{04}[x]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runs_shown(split_typed_colour_runs(c.text, short_colour_names())), c.expected)
        << c.text;
  }
}

}  // namespace
}  // namespace wray::door
