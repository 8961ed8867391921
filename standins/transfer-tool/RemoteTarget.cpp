/*
 * Splits a remote operand into user, host, module and a tidied path, and works out the snapshot
 * number from the module's name. An operand that is turned down leaves the fields as they were.
 */
#include "RemoteTarget.h"

#include <QStringList>

#include <algorithm>

bool RemoteTarget::parse(const QString& operand) {
    const qsizetype separator = operand.indexOf("::");
    if (separator < 0)
        return false;
    const QString userAtHost = operand.left(separator);
    // The last "@" separates, so a user name may contain one: "a@b@h::m" gives user "a@b" and host
    // "h".
    const qsizetype at = userAtHost.lastIndexOf('@');
    if (at <= 0 || at == userAtHost.size() - 1)
        return false;
    mUser = userAtHost.left(at);
    mHost = userAtHost.mid(at + 1);
    const QString rest = operand.mid(separator + 2);
    const qsizetype slash = rest.indexOf('/');
    mModule = slash < 0 ? rest : rest.left(slash);
    mPath = normalisedPath(slash < 0 ? QString() : rest.mid(slash), &mEscapes);
    mSnapshot = 0;
    const QString number = mModule.startsWith("tessary") ? mModule.mid(7) : QString();
    // At most eight digits, so the number always fits an int; "tessary12" gives 12, while
    // "tessary0" stays 0 and is no snapshot.
    const bool digitsOnly = !number.isEmpty() && number.size() < 9 &&
                            std::all_of(number.cbegin(), number.cend(),
                                        [](QChar c) { return c >= QChar('0') && c <= QChar('9'); });
    if (digitsOnly)
        mSnapshot = number.toInt();
    return true;
}

QString RemoteTarget::normalisedPath(const QString& path, bool* escapes) {
    QStringList kept;
    *escapes = false;
    for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
        if (part == ".")
            continue;
        // The ".." is flagged but kept in the path, not resolved.
        if (part == "..")
            *escapes = true;
        kept.append(part);
    }
    return kept.isEmpty() ? QString() : "/" + kept.join('/');
}
