#pragma once

#include <QString>

// The text a field shows for its value: at most its first 8 characters. Display only: the value
// itself is kept whole.
class TSStringFormater {
public:
    static constexpr qsizetype kShownCharacters = 8;
    static QString stringForObjectValue(const QString& value);
};
