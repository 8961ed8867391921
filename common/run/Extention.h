#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Changes to the dictionaries of a backup run: the selection dictionaries (path -> selected)
// and the size lists (path -> size in bytes) whose sizes add up to one running total.
// The running total is one value for the whole process, shared by all size lists; it is safe
// to add to and read from several threads.
namespace Extention {

// Removes every entry whose value is not selected: a false boolean, a zero number, or a text
// that does not begin (after blanks, a sign and zeros) with "Y", "y", "T", "t" or a digit 1-9.
void filterUnselectedEntries(QVariantMap& dictionary);

// When the key is absent, stores the size under it and adds its value to the running total;
// when it is present, changes nothing.
void setSizeObject(QVariantMap& dictionary, const QVariant& size, const QString& key);

// The entries of the other dictionary that the receiver lacks or holds with another truth value,
// with the other's values; keys only the receiver holds are not reported. The preferences find
// the exclusion entries a user changed with it.
QVariantMap modifiedEntriesInDictionary(const QVariantMap& receiver, const QVariantMap& other);

// The warning text colour of the application's tables.
QColor lightRedColor();

void setTotalSizeValue(double total);
double totalSizeValue();

} // namespace Extention
