// The hub port a channel name given to quorvel-cli (or kept in the configuration) stands for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/Cp1250.h"
#include "links/FiscalPrinter.h"
#include "links/HubChannel.h"
#include "support/TestSupport.h"

namespace quorvel {
namespace {

TEST(HubPortName, TableNamesInTheirThreeFormsAndNoHubForTheRest) {
  test::TTempDir dir;
  ::setenv("QUORVEL_COMMHUB_SOCKET", (dir / "hub.sock").c_str(), 1);
  const struct {
    std::string Given, Port;
  } cases[] = {
      {"ORVOCOMMHUB Brenna", "ORVOCOMMHUB Brenna"},
      {"orvocommhub corvi", "orvocommhub corvi"},
      {" brenna ", "ORVOCOMMHUB Brenna"},
      {"AUX 2", "ORVOCOMMHUB AUX 2"},
      {std::string("Przeglądarka - Kasa"_cp), "ORVOCOMMHUB Corvi"},
      {"qRid", "ORVOCOMMHUB qRid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HubPortNameFor(c.Given), c.Port) << c.Given;
    THubChannelRow row;
    EXPECT_TRUE(FindHubChannelRow(HubPortNameFor(c.Given), row)) << c.Given;
  }
  // Any other name is the running hub's to resolve; with none running that is the error.
  EXPECT_THROW(HubPortNameFor("QVXBrowser"), EHubNotRunning);
  ::unsetenv("QUORVEL_COMMHUB_SOCKET");
}

TEST(HubPortName, TheSocketIsTheOptionsElseTheRuntimeFolderElseTmp) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string keptRuntime = runtime ? runtime : "";
  ::setenv("QUORVEL_COMMHUB_SOCKET", "/x/hub.sock", 1);
  ::setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
  EXPECT_EQ(HubSocketPath(), "/x/hub.sock");
  ::unsetenv("QUORVEL_COMMHUB_SOCKET");
  EXPECT_EQ(HubSocketPath(), "/run/user/77/quorvel-commhub.sock");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(HubSocketPath(), "/tmp/quorvel-commhub-" + std::to_string(::getuid()) + ".sock");
  if (runtime) ::setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
}

}  // namespace
}  // namespace quorvel
