/*
 * Answers the multiple-computer questions from the brand and account kind fixed at construction,
 * keeping no other state, so an object made for one account must not serve another. Folder names
 * are all made by FolderNameRule::folderName(), whose last argument says whether the account's
 * suffix is added. Callers read an empty folder as "none" and must check for it before using the
 * result.
 */
#include "MultipleMacChoice.h"

#include "TSLocalizedString.h"
#include "TSUtility.h"

#include <QVariantMap>

MultipleMacChoice::MultipleMacChoice(FolderNameRule::Brand brand, bool newerKind, bool orka)
    : mBrand(brand), mNewerKind(newerKind), mOrka(orka) {}

QString MultipleMacChoice::folderName(const QString& name) const {
    return FolderNameRule::folderName(name, mBrand, appendsMac());
}

QString MultipleMacChoice::listedFolderName(const QString& listed) const {
    return FolderNameRule::folderName(listed, mBrand, false);
}

MultipleMacChoice::Validation MultipleMacChoice::validateFolderName(const QString& typed) const {
    if (typed.isEmpty())
        return {{}, TSLocalizedString(QStringLiteral("Folder name cannot be empty."))};
    // Tested without the suffix, so that the typed characters alone decide. Callers tell the
    // outcome by whether the refusal is empty.
    if (FolderNameRule::folderName(typed, mBrand, false).isEmpty())
        return {{}, TSLocalizedString(QStringLiteral("The folder name cannot contain special characters."))};
    return {folderName(typed), {}};
}

QStringList MultipleMacChoice::machinesList(const QStringList& rootNames) const {
    QStringList names;
    for (const QString& path : rootNames) {
        const QString remote = "/" + path;
        // An older account lists "Studio_MAC" but neither "Studio" nor "Studio_mac", as the match
        // is case-sensitive.
        const bool listed = mNewerKind ? TSUtility::isRemoteDirectory(remote) &&
                                             !remote.startsWith(QLatin1String("/BackUp_nightly"))
                                       : path.endsWith(QLatin1String("_MAC"));
        if (listed)
            names << path;
    }
    return names;
}

bool MultipleMacChoice::holdsComputerFolder(const QStringList& rootNames, const QString& computerName) const {
    const QString folder = folderName(computerName);
    // An empty name must stop here, or it would equal an entry whose last part is empty.
    if (folder.isEmpty())
        return false;
    for (const QString& path : rootNames) {
        // Only the last part of a path counts: "top/Studio_MAC" is compared as "Studio_MAC".
        if (path.section('/', -1) == folder)
            return true;
    }
    return false;
}

QString MultipleMacChoice::firstListingFolder(const MultipleMacState::Entry& entry,
                                              const QString& computerName) const {
    // Switched on without a folder name does not count as in use, so such an account can still be
    // given this computer's folder.
    const bool inUse = entry.choice == MultipleMacState::Choice::On && !entry.folderName.isEmpty();
    if (inUse || !(mNewerKind || mOrka))
        return {};
    return folderName(computerName);
}

QString MultipleMacChoice::disablingQuestion(const QString& folder) {
    // The folder goes in after the lookup, which needs the fixed text with its placeholder as the
    // key.
    return TSLocalizedString(
               QStringLiteral("You are disabling the 'Multiple Computer Backup' feature. Your data will no "
                              "longer be backed up to the '%@' folder. Do you wish to proceed?"))
        .replace(QStringLiteral("%@"), folder);
}

MultipleMacChoice::Message MultipleMacChoice::message(bool on, const QString& folder) {
    // Switched on with no folder falls through to the unconfigured message and its button. For
    // "Studio" the area shows "'Studio' folder", while the tool tip is the bare name.
    if (on && !folder.isEmpty())
        return {QStringLiteral("Your computer is configured to backup to"),
                QString("'%1' folder").arg(folder), folder, false};
    return {QStringLiteral("Multiple Computer Backup is not configured"), {}, {}, true};
}
