/*
 * Adds up the sizes of the default and the user's own exclusions and turns each total into a line
 * of text.
 */
#include "BackupSetInfo.h"

#include "TSUtility.h"

namespace {

// A total of 0 may simply not be measured yet, so the flag and not the number decides the text.
QString sizeText(bool measuring, quint64 bytes) {
    return measuring ? QStringLiteral("Calculating...") : TSUtility::formatedFileSizeAsString(bytes);
}

} // namespace

BackupSetInfo BackupSetInfo::measure(const ExclusionRules& rules) {
    BackupSetInfo info;
    info.measuring = false;
    info.defaultExclusionBytes = TSUtility::totalSizeOfTrueEntries(rules.storedDefaults());
    info.userExclusionBytes = TSUtility::totalSizeOfTrueEntries(rules.localviewExcludeList());
    return info;
}

QString BackupSetInfo::defaultExclusionText() const {
    return QStringLiteral("Default exclusions: ") + sizeText(measuring, defaultExclusionBytes);
}

QString BackupSetInfo::userExclusionText() const {
    return QStringLiteral("Your exclusions: ") + sizeText(measuring, userExclusionBytes);
}
