/*
 * Answers the site's session-log requests with XML built from one folder. GET_SESSIONLOG sends the
 * text of a single log, split into items, while every other command that arrives here gets the
 * list of names, sizes and times. Both paths read the folder afresh on each request, so a
 * requested name is checked against what is there now. A refused log leaves a trace line and an
 * empty ITEMS element.
 */
#include "WMSessionList.h"

#include "CWUtility.h"
#include "DirEnumarator.h"
#include "PathTemplate.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"
#include "tessaryExtension.h"

#include <QFileInfo>

#include <optional>

WMSessionList::WMSessionList(const WMUser&, const WMGetCGIData& data) : mData(data) {}

QString WMSessionList::sessionLogsFolder() {
    return TSLocalizedString(QStringLiteral("SessionLogsFolderPath"));
}

QString WMSessionList::PostXMLData() {
    if (mData.mCommand == QLatin1String("GET_SESSIONLOG"))
        return envelope(mData, "<ITEMS>" + sessionLogItems() + "</ITEMS>");
    return envelope(mData, "<SESSIONLOGLIST>" + sessionLogNames() + "</SESSIONLOGLIST>");
}

QString WMSessionList::sessionLogNames() const {
    const QString folder = sessionLogsFolder();
    QString entries;
    for (const QString& name : DirEnumarator::namesIn(folder).value_or(QStringList())) {
        const std::optional<CWUtility::FileAttributes> attributes =
            CWUtility::attributesOf(folder + "/" + name);
        // An entry whose attributes cannot be read is left out, and the rest of the list still
        // goes out.
        if (!attributes)
            continue;
        entries += "<SESSIONNAME><NAME>" + CWUtility::escaped(name) + "</NAME><SIZE>" +
                   QString::number(attributes->size) + "</SIZE><MTIME>" +
                   CWUtility::dateText(attributes->modified) + "</MTIME></SESSIONNAME>";
    }
    return entries;
}

// The log's text; a null string when the request names no log of the list.
QString WMSessionList::readableLog() const {
    const QString name = mData.mParameters.value(0);
    const QString folder = sessionLogsFolder();
    // A missing parameter gives an empty name here. A folder that cannot be listed counts as an
    // empty list, so every name is then refused.
    if (!PathTemplate::isPlainName(name) ||
        !DirEnumarator::namesIn(folder).value_or(QStringList()).contains(name)) {
        TraceSink::trace("GET_SESSIONLOG: " + CWUtility::escaped(name) +
                         " is no session log, nothing is sent");
        return QString();
    }
    const QFileInfo file(folder + "/" + name);
    // isFile() follows links, so a link to a regular file would pass it; that is why isSymLink()
    // is asked as well.
    if (file.isSymLink() || !file.isFile()) {
        TraceSink::trace("GET_SESSIONLOG: " + CWUtility::escaped(name) +
                         " is no plain file, nothing is sent");
        return QString();
    }
    return tessaryExtension::loadStringFromFile(file.filePath());
}

QString WMSessionList::sessionLogItems() const {
    const QString text = readableLog();
    // Splitting an empty string yields one empty part, so without this return a refused or empty
    // log would be sent as one blank ITEM.
    if (text.isEmpty())
        return QString();
    QString items;
    for (const QString& line : text.split('\n'))
        items += "<ITEM>" + CWUtility::escaped(line) + "</ITEM>";
    return items;
}
