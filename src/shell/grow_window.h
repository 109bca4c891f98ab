#pragma once
// A tab that needs more room than the window's first size makes room for
// itself once, the way a user would drag the window's far corner.
#include <QSize>

class QWidget;

namespace numloto {

// Grows `window` (a top-level widget) to at least `wanted`, as far as its
// screen's available area allows: its top-left corner stays where it is (so
// Execute stays under the pointer) and its frame never passes that area. A
// side already as long as wanted is left alone; nothing shrinks.
void GrowWhereItStands(QWidget& window, QSize wanted);

}  // namespace numloto
