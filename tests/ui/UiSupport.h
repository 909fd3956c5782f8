// What the window tests share: a data root of their own, screenshots, and answering the modal
// dialog a call is about to show.
#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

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

// Saves `pixmap` as NAME.png in the screenshot folder and returns its path.
inline QString SaveShot(const QPixmap& pixmap, const QString& name) {
  QDir().mkpath(QUORVEL_SCREENSHOT_DIR);
  const QString file = QString(QUORVEL_SCREENSHOT_DIR) + "/" + name + ".png";
  pixmap.save(file);
  return file;
}
inline QString SaveShot(QWidget& widget, const QString& name) { return SaveShot(widget.grab(), name); }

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
