// A repaint watch shared by the window tests and the browser bench: Qt only, no test framework,
// so the bench can take it too.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace quorvel::test {

// Asks `window` to repaint every 16 ms and records the longest time between two paints since
// the last Start.
class TRepaintWatch : public QObject {
 public:
  explicit TRepaintWatch(QWidget* window) : window_(window) {
    window_->installEventFilter(this);
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, [this] { window_->update(); });
  }
  void Start() {
    longest_ = 0;
    last_ = 0;
    paints_ = 0;
    clock_.start();
    timer_.start();
  }
  qint64 Stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed() - last_);
  }
  int Paints() const { return paints_; }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == window_ && e->type() == QEvent::Paint && clock_.isValid()) {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
      ++paints_;
    }
    return false;
  }

 private:
  QWidget* window_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0, last_ = 0;
  int paints_ = 0;
};

}  // namespace quorvel::test
