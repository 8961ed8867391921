/*
 * Words the first login notice from the folders added, with one text for none and singular or
 * plural wording otherwise.
 */
#include "FirstLoginNoticeText.h"

#include <QFileInfo>

namespace {

// "Desktop", "Desktop and Music", "Desktop, Documents and Music".
QString listed(const QStringList& names) {
    // A single name needs its own case, as the join below would give " and Desktop". The list must
    // not be empty, which text() ensures by returning early.
    if (names.size() == 1)
        return names.first();
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

QString FirstLoginNoticeText::text(const QStringList& addedFolders) {
    if (addedFolders.isEmpty())
        return QStringLiteral("No folder was selected for backup. Add the folders you wish to back up to the "
                              "backup set; a backup of the set is scheduled every day. You can change the "
                              "backup set and the schedule at any time.");
    QStringList names;
    for (const QString& folder : addedFolders)
        names << QFileInfo(folder).fileName();
    const bool one = names.size() == 1;
    // One arg() call with all three values replaces the markers in a single pass, so a folder
    // named "%2" is shown as it is and not filled in.
    return QString(
               "Your %1 %2 selected for backup, and a backup of %3 is scheduled every day. You can change "
               "the backup set and the schedule at any time.")
        .arg(listed(names), one ? QStringLiteral("folder is") : QStringLiteral("folders are"),
             one ? QStringLiteral("it") : QStringLiteral("them"));
}
