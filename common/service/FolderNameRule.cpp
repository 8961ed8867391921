/*
 * Turns a computer's or a typed name into one folder name. Both naming rules pass through the same
 * cleaning and differ in what they strip beforehand and in when they add the suffix. Either gives
 * an empty string when cleaning leaves nothing.
 */
#include "FolderNameRule.h"

#include <QStringList>

#include <functional>

namespace {

// Drops the trailing "(2)" word a desktop adds to a second computer of the same name.
QString withoutNumberWord(const QString& name) {
    // Splitting an empty name still gives one empty word, so last() is valid here. "Lab (2)"
    // becomes "Lab", and "(2)" alone becomes empty.
    QStringList words = name.split(' ');
    if (words.last().startsWith('(') && words.last().endsWith(')'))
        words.removeLast();
    return words.join(' ');
}

void trim(QString& name, const std::function<bool(QChar)>& drop) {
    while (!name.isEmpty() && drop(name.front()))
        name.remove(0, 1);
    while (!name.isEmpty() && drop(name.back()))
        name.chop(1);
}

} // namespace

QString FolderNameRule::commonRemovedCharacters() {
    return QStringLiteral(" !#$%&()*;<>?[]^`~\u2019");
}

QString FolderNameRule::removedCharacters(Brand brand) {
    return brand == Brand::Norvane ? commonRemovedCharacters() + '\'' : commonRemovedCharacters();
}

// Separators turn into "_" before the ends are trimmed, so "../a/b." goes through ".._a_b." to
// "a_b".
QString FolderNameRule::cleaned(const QString& name, const QString& removed) {
    QString result;
    for (const QChar c : name) {
        if (!removed.contains(c) && c != QChar(0))
            result += c == '/' ? QChar('_') : c;
    }
    trim(result, [](QChar c) { return !c.isLetterOrNumber(); });
    trim(result, [](QChar c) { return c.isSymbol(); });
    trim(result, [](QChar c) { return c.isMark(); });
    return result;
}

QString FolderNameRule::folderName(const QString& name, Brand brand, bool appendMac) {
    const QString folder = cleaned(withoutNumberWord(name), removedCharacters(brand));
    // Tested before the suffix is added, or an empty name would become a folder called "_MAC".
    if (folder.isEmpty() || !appendMac)
        return folder;
    return folder.toUpper() + QStringLiteral("_MAC");
}

QString FolderNameRule::remoteFolderName(const QString& computerName) {
    const QString name = cleaned(computerName, commonRemovedCharacters());
    if (name.isEmpty())
        return QString();
    return name.toUpper() + "_MAC";
}
