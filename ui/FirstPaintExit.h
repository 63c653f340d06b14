#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <cstdlib>

namespace quarn::ui {

// For build/bench/startup_bench: with QUARN_EXIT_AFTER_FIRST_PAINT=1 in the environment the program ends with
// status 0, printing nothing, once window has been drawn the first time; without it this does nothing. Header
// only, so that the bench's minimal window shares it without linking the program's libraries.
inline void ExitAfterFirstPaintWhenAsked(QWidget& window) {
  class FirstPaint : public QObject {
   public:
    explicit FirstPaint(QWidget& window) : QObject(&window), window_(window) {}
    // Any widget of the window: one whose children cover it all gets no paint event of its own. Queued: the
    // rest of the paint pass (the other widgets, the flush to the screen) belongs to the first frame.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && watched->isWidgetType() &&
          static_cast<QWidget*>(watched)->window() == &window_)
        QMetaObject::invokeMethod(
            qApp, [] { std::_Exit(0); }, Qt::QueuedConnection);
      return false;
    }

   private:
    QWidget& window_;
  };
  if (qEnvironmentVariable("QUARN_EXIT_AFTER_FIRST_PAINT") == "1") qApp->installEventFilter(new FirstPaint(window));
}

}  // namespace quarn::ui
