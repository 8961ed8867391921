#include "RemoteColumnText.h"

#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QStringList>

namespace RemoteColumnText {

QString size(const QString& sizeText, bool isFolder) {
    return isFolder ? QString()
                    : TSUtility::formatedFileSizeForOutlineView(tessaryExtension::doubleValue(sizeText));
}

// A day below 10 is padded with a second blank, which leaves an empty part: the day, time and
// year then sit one part further on.
QString modifiedDate(const QString& dateText) {
    const QStringList parts = dateText.split(' ');
    if (parts.size() <= 5)
        return dateText;
    if (!parts.at(2).isEmpty())
        return QString("%1/%2/%3 %4").arg(parts.at(2), parts.at(1), parts.at(4).mid(2), parts.at(3));
    return QString("0%1/%2/%3 %4").arg(parts.at(3), parts.at(1), parts.at(5).mid(2), parts.at(4));
}

QString fileVersion(const QString& version, bool isOrka) {
    if (!isOrka || int(tessaryExtension::doubleValue(version)) == 0)
        return {};
    return version;
}

QString versionHeader(bool isOrka) {
    return isOrka ? QStringLiteral("File Version") : QStringLiteral(" ");
}

} // namespace RemoteColumnText
