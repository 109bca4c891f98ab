/*
 * Paints a bar, a border and a centred percentage from the TGaugeState it owns. The state's
 * OnRepaint hook either repaints at once or queues an update, depending on how long ago paintEvent
 * last ran. paintEvent restarts that timer, so throttling is measured from the latest painting.
 */
#include "shell/gauge.h"

#include <QPainter>

namespace numloto {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
  state_.OnRepaint = [this] {
    // Before the first painting the timer is invalid, so the gauge paints at once. Painted 10 ms
    // ago, under the 16 ms frame, it only queues an update, which Qt merges with others.
    if (!painted_.isValid() || painted_.elapsed() >= kFrameMillis) {
      repaint();
    } else {
      update();
    }
  };
}

void TGauge::SetForeColor(const QColor& c) {
  foreColor_ = c;
  update();
}

void TGauge::SetBackColor(const QColor& c) {
  backColor_ = c;
  update();
}

void TGauge::SetFailed(bool failed) {
  if (failed == failed_) return;
  failed_ = failed;
  update();
}

void TGauge::paintEvent(QPaintEvent*) {
  painted_.start();
  QPainter p(this);
  // One pixel narrower and shorter, since a one-pixel rectangle outline is drawn one pixel past
  // its width and height.
  QRect frame = rect().adjusted(0, 0, -1, -1);
  p.fillRect(rect(), backColor_);
  QRect inner = rect().adjusted(1, 1, -1, -1);
  // A zero maximum gives an empty bar. The qint64 product keeps width times progress from
  // overflowing int; for example, a width of 198 at progress 50 of 200 fills 49 pixels.
  int filled = state_.MaxValue() == 0
                   ? 0
                   : static_cast<int>(static_cast<qint64>(inner.width()) * state_.Progress() / state_.MaxValue());
  QRect bar(inner.left(), inner.top(), filled, inner.height());
  const QColor fore = failed_ ? kFailedColor : foreColor_;
  p.fillRect(bar, fore);
  p.setPen(fore);
  p.drawRect(frame);

  // The percentage reads in the bar's colour on the background and in the
  // background's colour where the bar lies under it.
  const QString text = QString::number(state_.PercentDone()) + QLatin1Char('%');
  p.setClipRect(inner);
  p.drawText(inner, Qt::AlignCenter, text);
  // The second pass, clipped to the bar, overwrites the text where the bar lies under it.
  p.setClipRect(bar);
  p.setPen(backColor_);
  p.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace numloto
