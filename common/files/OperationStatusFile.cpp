/*
 * Records which user's backup is running, as one key per kind of run spread over two dictionary
 * files. fileOf() and keyOf() map an entry to its file and key, and the reading, marking and
 * clearing methods go through both, so a new kind of run needs a place in each. Marking and
 * clearing edit the stored dictionary in place, which keeps the other keys.
 */
#include "OperationStatusFile.h"

#include "TSLocalizedString.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString keyOf(OperationStatusFile::Entry entry) {
    switch (entry) {
    case OperationStatusFile::Entry::Interactive:
        return QStringLiteral("Interactive");
    case OperationStatusFile::Entry::Schedule:
        return QStringLiteral("Schedule");
    case OperationStatusFile::Entry::Continuous:
        break;
    }
    return QStringLiteral("CDP");
}

QString continuousStatusPath(const QString& statusPath) {
    // Without this, an empty path would resolve to the current directory and the continuous file
    // would land there.
    if (statusPath.isEmpty())
        return QString();
    return QFileInfo(statusPath).dir().filePath(QStringLiteral("CDPbkpstat.plist"));
}

} // namespace

QString OperationStatusFile::path() {
    return TSLocalizedString(QStringLiteral("ApplicationStatusPath"));
}

OperationStatusFile::OperationStatusFile(const QString& statusPath)
    : mStatus(statusPath), mContinuousStatus(continuousStatusPath(statusPath)) {}

const DictionaryFile& OperationStatusFile::fileOf(Entry entry) const {
    return entry == Entry::Continuous ? mContinuousStatus : mStatus;
}

QString OperationStatusFile::filePath(Entry entry) const {
    return fileOf(entry).path();
}

bool OperationStatusFile::exists(Entry entry) const {
    return fileOf(entry).exists();
}

bool OperationStatusFile::create() const {
    // Tested again inside the change, since another program may have made the file after the first
    // look.
    return mStatus.exists() || mStatus.change([this](QVariantMap&) { return !mStatus.exists(); });
}

QString OperationStatusFile::runningUser(Entry entry) const {
    return fileOf(entry).read().value(keyOf(entry)).toString();
}

bool OperationStatusFile::setRunningUser(Entry entry, const QString& user) const {
    return fileOf(entry).change(
        [&](QVariantMap& status) {
            status.insert(keyOf(entry), user);
            return true;
        },
        DictionaryFile::Damaged::StartAfresh);
}

bool OperationStatusFile::clear(Entry entry) const {
    if (!fileOf(entry).exists())
        return true;
    // remove() returns how many keys went, so an absent entry gives 0 and the file is left
    // unwritten.
    return fileOf(entry).change([&](QVariantMap& status) { return status.remove(keyOf(entry)) > 0; });
}
