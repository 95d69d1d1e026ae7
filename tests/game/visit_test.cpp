// Whole visits: the entry menu, the lookup with the once-a-day rule, a new
// character, the endings and their errorlevels.
#include <gtest/gtest.h>

#include "game/visit_fixture.h"

namespace wray::test {
namespace {

TEST(Visit, LeavingAtTheEntryMenuCreatesNoRecord) {
  VisitFixture v;
  Visit visit = v.visit({"local", "Ray Caller"}, std::string(kToEntryMenu) + "F\r");
  EXPECT_EQ(visit.exit_code, 0);
  EXPECT_NE(visit.log.find("User left at main menu"), std::string::npos) << visit.log;
  EXPECT_TRUE(v.players().empty());
}

}  // namespace
}  // namespace wray::test
