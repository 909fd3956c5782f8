/*
 * Checks that the shared QApplication exists and runs on the offscreen platform.
 */
#include <gtest/gtest.h>

#include <QApplication>

TEST(UiStart, ApplicationRunsOffscreen) {
  ASSERT_NE(qApp, nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}
