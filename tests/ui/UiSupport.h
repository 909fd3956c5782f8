// What the window tests share: a data root of their own, finding controls by name, screenshots,
// a generated archive, a program's output as lines, and answering the modal dialog a call is
// about to show.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/Cp1250.h"
#include "support/TestSupport.h"

namespace quorvel::test {

// Points QUORVEL_DATA_ROOT at a fresh folder for the length of a test.
class TDataRoot {
 public:
  TDataRoot() {
    if (const char* old = std::getenv("QUORVEL_DATA_ROOT")) old_ = old;
    setenv("QUORVEL_DATA_ROOT", dir.Path().c_str(), 1);
  }
  ~TDataRoot() { setenv("QUORVEL_DATA_ROOT", old_.c_str(), 1); }
  std::filesystem::path operator/(const std::string& name) const { return dir / name; }
  TTempDir dir;

 private:
  std::string old_;
};

// A UTF-8 literal (the tests' Polish texts) as a QString.
inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

template <class T>
T* Control(QWidget* root, const char* name) {
  T* w = root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << "no control " << name;
  return w;
}

// Saves `pixmap` as NAME.png in the screenshot folder a person looks through and returns its path.
inline QString SaveShot(const QPixmap& pixmap, const QString& name) {
  QDir().mkpath(QUORVEL_SCREENSHOT_DIR);
  const QString file = QString(QUORVEL_SCREENSHOT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(pixmap.save(file)) << file.toStdString();
  return file;
}
inline QString SaveShot(QWidget& widget, const QString& name) { return SaveShot(widget.grab(), name); }

// `quorvel-sim generate` into DIR/ABC12345678 (the name a directory opened in place is known by).
inline std::filesystem::path GenerateArchive(const std::filesystem::path& dir, int files, int cards = 2) {
  const auto out = dir / "ABC12345678";
  const auto r = RunProgram(QUORVEL_SIM_PATH, {"generate", "--out", out.string(), "--files", std::to_string(files),
                                               "--seed", "7", "--unique", "ABC12345678", "--cards",
                                               std::to_string(cards)});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return out;
}

// A program's UTF-8 output as Windows-1250 lines, as the windows hold them.
inline std::vector<AnsiString> OutputLines(const std::string& utf8) {
  std::vector<AnsiString> lines;
  std::istringstream in(utf8);
  for (std::string l; std::getline(in, l);) lines.push_back(Utf8ToCp1250(l));
  return lines;
}

// Runs `answer` on the next modal window once it is showing (polled from the event loop that
// the modal window runs). Gives up after about a minute: a loaded machine can take seconds to
// show a file dialog, and a dialog nobody answers would hang the test until its time-out.
inline void WhenModal(std::function<void(QWidget*)> answer, int triesLeft = 6000) {
  QTimer::singleShot(10, [answer = std::move(answer), triesLeft]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      answer(modal);
    } else if (triesLeft > 0) {
      WhenModal(std::move(answer), triesLeft - 1);
    }
  });
}

}  // namespace quorvel::test
