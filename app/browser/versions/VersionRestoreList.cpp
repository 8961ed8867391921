/*
 * Writes the two files that tell the engine which stored version to restore. write() builds the
 * version's name, checks it, makes sure of the folder and saves the marker, then the list; a step
 * that fails ends it there.
 */
#include "VersionRestoreList.h"

#include "PrivateFolder.h"
#include "RestoreName.h"
#include "VersionRows.h"
#include "tessaryExtension.h"

const QString VersionRestoreList::kListName = QStringLiteral("version");
const QString VersionRestoreList::kStartMarkerName = QStringLiteral("restore_start.nvrs");

VersionRestoreList::Written VersionRestoreList::write(const QString& interactiveFolder,
                                                      const QString& filePath, qint64 version) {
    Written written;
    const QString name = VersionRows::versionName(filePath, version);
    const QString refusal = RestoreName::refusal(name, RestoreName::Form::Absolute);
    if (!refusal.isEmpty()) {
        written.error = refusal;
        return written;
    }
    if (!PrivateFolder::ensure(interactiveFolder)) {
        written.error = QStringLiteral("the interactive-run folder cannot be made");
        return written;
    }
    const QString list = interactiveFolder + "/" + kListName;
    if (!tessaryExtension::saveToFile(QStringLiteral("\n"), interactiveFolder + "/" + kStartMarkerName,
                                      &written.error) ||
        !tessaryExtension::saveToFile("/\n" + name + "\n", list, &written.error))
        return written;
    // Set only after both files are saved, because VersionSheet::restoreTo() takes an empty
    // listPath as the sign of failure.
    written.listPath = list;
    written.versionName = name;
    return written;
}
