#pragma once
// The status bar's progress gauge: a bordered bar with the whole-number
// percentage in its middle. It repaints at once whenever the maximum or the
// percentage changes, without waiting for the run's next turn of events;
// changes that come within a display frame of its last painting are painted
// with the next frame's change or the next turn of events instead, since a
// page's kilobytes come faster than a screen shows them.
#include <QElapsedTimer>
#include <QWidget>

#include "run/progress.h"

namespace numloto {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  int MaxValue() const { return state_.MaxValue(); }
  int Progress() const { return state_.Progress(); }
  int PercentDone() const { return state_.PercentDone(); }
  // See TGaugeState for the rules and the error on a negative maximum.
  void SetMaxValue(int value) { state_.SetMaxValue(value); }
  void SetProgress(int value) { state_.SetProgress(value); }
  TGaugeState& State() { return state_; }

  void SetForeColor(const QColor& c);
  void SetBackColor(const QColor& c);
  // A failed run's gauge: bar, border and figures in kFailedColor instead
  // of the fore colour, until cleared.
  void SetFailed(bool failed);
  bool Failed() const { return failed_; }
  // Red that reads on the gauge's light background (contrast above 4.5:1).
  static inline const QColor kFailedColor{0xC0, 0x1C, 0x28};

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr qint64 kFrameMillis = 16;

  TGaugeState state_;
  QElapsedTimer painted_;
  QColor foreColor_{Qt::black};
  QColor backColor_{Qt::white};
  bool failed_ = false;
};

}  // namespace numloto
