/*
 * Turns file metadata, dates, names and address lists into the forms exchanged with the site. The
 * two attribute readers differ only in calling stat or lstat and share one converter; nothing is
 * kept between calls.
 */
#include "CWUtility.h"

#include "DateFormat.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace {

// The status comes by reference, so its fields are read only after the caller's stat or lstat has
// filled them, whichever argument is evaluated first. A nonzero result, as for a missing item,
// gives nullopt.
std::optional<CWUtility::FileAttributes> attributesFrom(int result, const struct stat& status) {
    if (result != 0)
        return std::nullopt;
    CWUtility::FileAttributes attributes;
    attributes.folder = S_ISDIR(status.st_mode);
    attributes.link = S_ISLNK(status.st_mode);
    attributes.size = qint64(status.st_size);
    attributes.mode = status.st_mode;
    // Whole seconds only: the nanoseconds are dropped.
    attributes.modified = QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000);
    return attributes;
}

} // namespace

std::optional<CWUtility::FileAttributes> CWUtility::attributesOf(const QString& path) {
    struct stat status {};
    return attributesFrom(::stat(QFile::encodeName(path).constData(), &status), status);
}

std::optional<CWUtility::FileAttributes> CWUtility::ownAttributesOf(const QString& path) {
    struct stat status {};
    return attributesFrom(::lstat(QFile::encodeName(path).constData(), &status), status);
}

QString CWUtility::FileMode(const FileAttributes& attributes) {
    // The mask keeps the setuid, setgid and sticky bits: a folder of mode 01777 gives "401023", a
    // file of mode 0644 "00420".
    return (attributes.folder ? QStringLiteral("40") : QStringLiteral("00")) +
           QString::number(uint(attributes.mode & 07777));
}

QString CWUtility::dateText(const QDateTime& date) {
    return DateFormat::format(date, "%Y-%m-%d %H:%M:%S %z");
}

QString CWUtility::escaped(const QString& text) {
    return tessaryExtension::stringByAddingRFC3875PercentEscapesUsingEncoding(text);
}

QString CWUtility::unescaped(const QString& text) {
    return tessaryExtension::stringByReplacingRFC3875PercentEscapesUsingEncoding(text);
}

QString CWUtility::EmailListWebToAppFormate(const QString& addresses) {
    QStringList kept;
    // Parts are not trimmed: "a@x;;none;b@y" becomes "a@x,b@y".
    for (const QString& part : addresses.split(';'))
        if (part.contains('@'))
            kept.append(part);
    return kept.join(',');
}

QString CWUtility::EmailListAppToWebFormate(const QString& addresses) {
    return QString(addresses).replace(',', ';');
}
