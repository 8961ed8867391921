/*
 * Keeps numbered copies beside a file, with the folder itself as the only record of them. of()
 * finds the copies by their names and keep() derives the next number from what it finds, so the
 * pattern in both expressions must go on matching what nameOf() writes.
 */
#include "StoredVersions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kDigits = 3;

} // namespace

QString StoredVersions::nameOf(const QString& storedFile, qint64 number) {
    // The padding is a minimum width: 7 gives "_TSVER007" and 1000 gives "_TSVER1000".
    return storedFile + "_TSVER" + QString::number(number).rightJustified(kDigits, '0');
}

QString StoredVersions::storedFileOf(const QString& path) {
    // The character before the suffix may not be a slash, so "dir/_TSVER001", which has no file
    // name of its own, names no version.
    static const QRegularExpression version("^(.+[^/])_TSVER[0-9]{3,}$");
    return version.match(path).captured(1);
}

QList<StoredVersions::Version> StoredVersions::of(const QString& storedFile) {
    const QFileInfo file(storedFile);
    const QRegularExpression name("^" + QRegularExpression::escape(file.fileName()) + "_TSVER([0-9]{3,})$");
    QList<Version> versions;
    for (const QFileInfo& entry : QDir(file.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        if (match.hasMatch())
            versions.append({match.captured(1).toLongLong(), entry.size(), entry.lastModified()});
    }
    // The order is by number, since by name 1000 would come before 999; keep() relies on the last
    // entry being the highest.
    std::sort(versions.begin(), versions.end(),
              [](const Version& a, const Version& b) { return a.number < b.number; });
    return versions;
}

bool StoredVersions::keep(const QString& storedFile) {
    const QList<Version> versions = of(storedFile);
    // Gaps are not filled: beside versions 1 and 4 the next is 5.
    const qint64 next = versions.isEmpty() ? 1 : versions.last().number + 1;
    QFile::remove(nameOf(storedFile, next));
    return QFile::copy(storedFile, nameOf(storedFile, next)) &&
           QFile::setPermissions(nameOf(storedFile, next), QFile::ReadOwner | QFile::WriteOwner);
}
