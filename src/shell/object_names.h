#pragma once
// Components carry their names as Qt object names: tools outside the
// program and the tests find them by those.
#include <QString>

namespace numloto {

template <typename T>
T* Named(T* object, const QString& name) {
  object->setObjectName(name);
  return object;
}

template <typename T>
T* Named(T* object, const char* name) {
  return Named(object, QString::fromLatin1(name));
}

}  // namespace numloto
