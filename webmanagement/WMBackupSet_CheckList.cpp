#include "WMBackupSet.h"

#include "CheckStateFile.h"
#include "DirEnumarator.h"

#include <QSet>

namespace {

const QString kRoot = QStringLiteral("/");

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? kRoot : path.left(slash);
}

bool isInside(const QString& path, const QString& folder) {
    return path != folder && (folder == kRoot || path.startsWith(folder + '/'));
}

QString stateOf(const QVariantMap& states, const QString& path) {
    return CheckStateFile::stateOf(states.value(path));
}

void markChosen(QVariantMap& states, const QStringList& newSet) {
    for (const QString& chosen : newSet) {
        for (QString path = chosen; path != kRoot && !path.isEmpty(); path = parentOf(path))
            states.insert(path, newSet.contains(parentOf(path)) ? CheckStateFile::kSelected
                                                                : CheckStateFile::kPartlySelected);
        states.insert(chosen, CheckStateFile::kSelected);
    }
}

bool holdsChosenItem(const QString& folder, const QStringList& newSet) {
    const QString prefix = folder == kRoot ? folder : folder + '/';
    for (const QString& name : DirEnumarator::namesIn(folder).value_or(QStringList()))
        if (newSet.contains(prefix + name))
            return true;
    return false;
}

bool holdsChosenPath(const QString& folder, const QStringList& newSet) {
    for (const QString& chosen : newSet)
        if (isInside(chosen, folder))
            return true;
    return false;
}

// A folder above an item that is no longer chosen.
void settleAncestor(QVariantMap& states, QStringList& newSet, const QString& folder) {
    const QString state = stateOf(states, folder);
    if (!states.contains(folder) || state == CheckStateFile::kNotSelected)
        return;
    if (state == CheckStateFile::kSelected) {
        states.insert(folder, CheckStateFile::kPartlySelected);
        return;
    }
    if (holdsChosenItem(folder, newSet)) {
        newSet.removeAll(folder);
        return;
    }
    if (!holdsChosenPath(folder, newSet))
        states.insert(folder, CheckStateFile::kNotSelected);
}

void unmarkDropped(QVariantMap& states, QStringList& newSet) {
    const QStringList paths = states.keys();
    for (const QString& path : paths) {
        if (stateOf(states, path) != CheckStateFile::kSelected || newSet.contains(path))
            continue;
        states.insert(path, CheckStateFile::kNotSelected);
        for (QString folder = path; folder != kRoot;) {
            folder = parentOf(folder);
            settleAncestor(states, newSet, folder);
        }
    }
}

// Whether a folder of the set other than "/" holds the path: the boot volume in the set does not
// take the mounted volumes, and which paths lie on one is not known here.
bool insideChosenFolder(const QString& path, const QSet<QString>& chosen) {
    for (QString folder = parentOf(path); folder != kRoot; folder = parentOf(folder))
        if (chosen.contains(folder))
            return true;
    return false;
}

// What a folder of the set holds is backed up with it, so the tree shows it ticked; a mark of
// "0" left there by an earlier partial choice, or by the drop above, would show it unticked.
void markInsideChosen(QVariantMap& states, const QStringList& newSet) {
    const QSet<QString> chosen(newSet.cbegin(), newSet.cend());
    for (auto entry = states.begin(); entry != states.end(); ++entry)
        if (insideChosenFolder(entry.key(), chosen))
            entry.value() = CheckStateFile::kSelected;
}

} // namespace

void WMBackupSet::updateCheckListFileOfNewBackupSet(QVariantMap& states, QStringList& newSet) {
    markChosen(states, newSet);
    unmarkDropped(states, newSet);
    for (const QString& chosen : newSet)
        states.insert(chosen, CheckStateFile::kSelected);
    markInsideChosen(states, newSet);
}
