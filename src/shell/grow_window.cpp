/*
 * Room is measured from the frame's top-left corner to the available area's bottom-right corner,
 * minus the window's decoration. The wanted size is cut to that room, then only ever added to the
 * current size.
 */
#include "shell/grow_window.h"

#include <QScreen>
#include <QWidget>

namespace numloto {

void GrowWhereItStands(QWidget& window, QSize wanted) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window.frameGeometry();
  // The title bar and borders, taken off so that the frame, not just the client area, fits.
  const QSize decoration = frame.size() - window.size();
  const QSize room = QSize(area.right() - frame.left() + 1, area.bottom() - frame.top() + 1) - decoration;
  const QSize size = window.size().expandedTo(wanted.boundedTo(room));
  if (size != window.size()) window.resize(size);
}

}  // namespace numloto
