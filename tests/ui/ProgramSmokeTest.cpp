// The real program: on an X server of its own it opens its window and paints it; without any
// display it says so in one Polish line and ends with status 1.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "support/TestSupport.h"

namespace quorvel {
namespace {

TEST(ProgramSmoke, OpensItsWindowUnderXvfb) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  test::TTempDir dir;
  const std::string shot = (dir / "quorvel-xvfb.png").string();
  test::WriteFile(dir / "raport.txt", "Raport dobowy\r\n");
  const auto r = test::RunProgram(
      "/usr/bin/xvfb-run",
      {"-a", "-s", "-screen 0 1280x800x24", "/usr/bin/env", "QT_QPA_PLATFORM=xcb", "QUORVEL_DATA_ROOT=" + dir.Path().string(),
       "QUORVEL_SCREENSHOT=" + shot, QUORVEL_GUI_PATH, (dir / "raport.txt").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 900);
  EXPECT_GE(image.height(), 536);
  std::filesystem::create_directories(QUORVEL_SCREENSHOT_DIR);
  std::filesystem::copy_file(shot, std::string(QUORVEL_SCREENSHOT_DIR) + "/program-xvfb.png",
                             std::filesystem::copy_options::overwrite_existing);
  // The window wrote its configuration at the end.
  EXPECT_TRUE(std::filesystem::exists(dir / "config.xml"));
}

TEST(ProgramSmoke, WithoutADisplaySaysSoAndEnds) {
  const auto r = test::RunProgram("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=", QUORVEL_GUI_PATH});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("quorvel: nie można otworzyć okna: brak ekranu"), std::string::npos) << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
}

}  // namespace
}  // namespace quorvel
