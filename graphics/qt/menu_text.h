// Menu labels as Qt shows them.
#pragma once

#include <QString>
#include <string>

namespace gfx::qt {

// A menu label shown as it stands: Qt would take an "&" for the mark of a keyboard letter
// ("Load network & data" would read "Load network _data"), so every "&" is doubled.
inline QString menuText(const std::string& label) {
  QString s = QString::fromStdString(label);
  s.replace('&', QStringLiteral("&&"));
  return s;
}

}  // namespace gfx::qt
