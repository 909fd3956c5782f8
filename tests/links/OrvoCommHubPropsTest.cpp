// The channel dialog's values: the entry a port name selects and the number shown for it.
#include <gtest/gtest.h>

#include "base/Cp1250.h"
#include "links/OrvoCommHubProps.h"

namespace quorvel {
namespace {

TEST(OrvoCommHubProps, StartsAsTheDialogOpensAndFollowsTheSelection) {
  TOrvoCommHubProps p;
  EXPECT_EQ(p.ChannelName(), "ORVOCOMMHUB Brenna");
  // Channel numbers are shown with a trailing space, as are the timeouts.
  EXPECT_EQ(p.ChannelNumberText(), "1 ");
  EXPECT_EQ(p.ClientName, "Przeglądarka"_cp);
  EXPECT_EQ(p.StandardTimeout, "10000 ");
  EXPECT_EQ(p.TestTimeout, "60000 ");

  const struct {
    const char* Port;
    const char* Name;
    const char* Number;
  } cases[] = {
      {"ORVOCOMMHUB Corvi", "ORVOCOMMHUB Corvi", "2 "},
      {"orvocommhub corvi ", "ORVOCOMMHUB Corvi", "2 "},
      {"ORVOCOMMHUB BRENNA", "ORVOCOMMHUB Brenna", "1 "},
      {"OrvoCommHub", "ORVOCOMMHUB Brenna", "1 "},
      {"COM1", "ORVOCOMMHUB Brenna", "1 "},
  };
  for (const auto& c : cases) {
    // Select matches names whatever their case or trailing spaces and shows the known spelling. A
    // bare "OrvoCommHub" or a serial name such as COM1 falls back to Brenna, channel 1.
    p.Select(c.Port);
    EXPECT_EQ(p.ChannelName(), c.Name) << c.Port;
    EXPECT_EQ(p.ChannelNumberText(), c.Number) << c.Port;
  }
}

}  // namespace
}  // namespace quorvel
