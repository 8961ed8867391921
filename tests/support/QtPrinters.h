#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <iosfwd>

// How GoogleTest shows Qt values in a failed comparison: as text, not as the bytes of the
// object. Every test program is compiled with this header included first (tests/CMakeLists.txt),
// so all of its sources print a value the same way. A list of these values is shown element by
// element through them.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(const QDateTime& time, std::ostream* out);
void PrintTo(const QDate& date, std::ostream* out);
void PrintTo(const QTime& time, std::ostream* out);
void PrintTo(const QVariant& value, std::ostream* out);
// A dictionary with its keys; GoogleTest would show a map's values only.
void PrintTo(const QVariantMap& dictionary, std::ostream* out);
