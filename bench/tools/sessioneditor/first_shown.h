// What both start-up probes share: the event loop runs until the window's first expose has
// been handled (the window is painted), then the probe prints the moment on the monotonic
// clock in nanoseconds and quits.
#pragma once

#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace orvo::bench {

class FirstShown : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !seen_) {
      seen_ = true;
      // After the expose has been handled: the window is on screen.
      QTimer::singleShot(0, [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

inline int RunUntilFirstShown(QWidget& window) {
  FirstShown watch;
  window.show();
  window.windowHandle()->installEventFilter(&watch);
  return QApplication::exec();
}

}  // namespace orvo::bench
