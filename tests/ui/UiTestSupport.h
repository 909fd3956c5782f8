// Helpers of the window tests: finding controls by name, screenshots, and a generated archive.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace quorvel::test {

template <class T>
T* Control(QWidget* root, const char* name) {
  T* w = root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << "no control " << name;
  return w;
}

// Saves what `w` shows as NAME.png in the screenshot folder a person looks through.
inline void SaveScreenshot(QWidget* w, const std::string& name) {
  QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
  const QString file = QStringLiteral(QUORVEL_SCREENSHOT_DIR) + '/' + QString::fromStdString(name) + ".png";
  EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
}

// `quorvel-sim generate` into DIR/ABC12345678 (the name a directory opened in place is known by).
inline std::filesystem::path GenerateArchive(const std::filesystem::path& dir, int files, int cards = 2) {
  const auto out = dir / "ABC12345678";
  const auto r = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", out.string(), "--files", std::to_string(files),
                                               "--seed", "7", "--unique", "ABC12345678", "--cards",
                                               std::to_string(cards)});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return out;
}

}  // namespace quorvel::test
