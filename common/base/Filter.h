#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Look-ups over dictionaries whose values are texts: which keys hold a given value and which
// do not. Only text values are compared; a value of another kind never equals the text.
namespace Filter {

// The keys whose value is the text, in key order.
QStringList allKeysThatContainValue(const QVariantMap& dictionary, const QString& value);
// The other keys, in key order.
QStringList allKeysThatDoNotContainValue(const QVariantMap& dictionary, const QString& value);

} // namespace Filter
