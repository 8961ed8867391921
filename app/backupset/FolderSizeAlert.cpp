/*
 * Builds the folder size message in two steps: message() measures the folder and decides whether
 * there is anything to show, and text() picks the wording for the menu and fills in path and size.
 */
#include "FolderSizeAlert.h"

#include "TSLocalizedString.h"
#include "TSUtility.h"

std::optional<QString> FolderSizeAlert::message(const QString& path, From from, bool excluded) {
    const std::optional<quint64> size = TSUtility::getFolderSize(path);
    if (!size && from == From::TreeNode)
        return std::nullopt;
    const QString sizeText =
        size ? TSUtility::formatedFileSizeAsString(QVariant::fromValue(*size)) : QString("");
    return text(from, path, sizeText, excluded);
}

QString FolderSizeAlert::text(From from, const QString& path, const QString& size, bool excluded) {
    // The wording is also the key handed to TSLocalizedString(), so its double spaces and line
    // breaks are part of the key.
    QString key;
    if (from == From::BackupSetRow)
        key =
            excluded
                ? QStringLiteral("Size of folder (%@)  is %@. \nThis folder is excluded from the Backup set.")
                : QStringLiteral("Size of folder (%@)  is %@ ");
    else
        key =
            excluded
                ? QStringLiteral("Size of folder (%@) is %@. \nThis folder is excluded from the Backup set.")
                : QStringLiteral("Size of folder (%@) is %@.");
    QString cleanPath = path;
    cleanPath.remove(QLatin1Char('%'));
    QString message = TSLocalizedString(key);
    const qsizetype first = message.indexOf(QLatin1String("%@"));
    // A text without a placeholder is returned unchanged.
    if (first < 0)
        return message;
    message.replace(first, 2, cleanPath);
    // The search resumes behind the inserted path: with "%@" at 16 and a path of 9 characters it
    // starts at 25.
    const qsizetype second = message.indexOf(QLatin1String("%@"), first + cleanPath.size());
    if (second >= 0)
        message.replace(second, 2, size);
    return message;
}
