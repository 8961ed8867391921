#pragma once

#include "ToolVariant.h"

#include <QMap>
#include <QSet>
#include <QStringList>

// The arguments of one run, checked against the vocabulary of the variant. Options may come
// in any order, also after the operands; a later value of an option replaces an earlier one.
// Anything outside the vocabulary (or a number option without a number) is refused, so a
// caller that sends a wrong option list learns it the way the real tool would tell it.
class ToolCommandLine {
public:
    // False with a message such as "rsync: --xyz: unknown option" when an argument is refused.
    bool parse(const ToolVariant& variant, const QStringList& arguments, QString* error);

    bool has(const QString& flag) const { return mFlags.contains(flag); }
    // How often a short option letter was given ("-vvv" gives 3 for 'v').
    int count(QChar letter) const { return mLetters.value(letter); }
    bool hasValue(const QString& option) const { return mValues.contains(option); }
    QString value(const QString& option) const { return mValues.value(option); }
    // The value of a number option, or the fallback when it was not given.
    qint64 number(const QString& option, qint64 fallback) const;
    QStringList operands() const { return mOperands; }

private:
    QSet<QString> mFlags;
    QMap<QChar, int> mLetters;
    QMap<QString, QString> mValues;
    QStringList mOperands;
};
