#pragma once
// The one conversion between the UTF-8 strings below ui/ and Qt's strings.

#include <QString>
#include <string>

namespace orva {

inline QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ToStdString(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace orva
