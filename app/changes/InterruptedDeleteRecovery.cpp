/*
 * Rebuilds the result of a delete that was cut short from the two files it left behind. The list
 * file, less the thumbnails, gives the requested paths; the saved tool output is then parsed
 * against them. The base class delivers the result and is given the removal of both files to run
 * afterwards.
 */
#include "InterruptedDeleteRecovery.h"

#include "DeleteOutputParser.h"
#include "DeleteRunFiles.h"
#include "RemoteItemList.h"

#include <QFile>
#include <QSet>

const QString InterruptedDeleteRecovery::kCompletedLine =
    QStringLiteral("The delete that was cut short when the application ended was completed: %1 item(s) "
                   "recorded as deleted.");

namespace {

// A file that is missing or cannot be opened reads as empty, so one of the two files is enough to
// go on.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isThumbnailOfListedImage(const QString& path, const QSet<QString>& listed) {
    if (!path.endsWith(QLatin1String("_THINT")) && !path.endsWith(QLatin1String("_THSML")))
        return false;
    // Both suffixes have six characters: "/a/p.jpg_THINT" gives "/a/p.jpg". A file that merely has
    // such a name stays a request of its own when that image is not listed.
    const QString image = path.chopped(6);
    return listed.contains(image) && RemoteItemList::hasThumbnails(image);
}

} // namespace

InterruptedDeleteRecovery::InterruptedDeleteRecovery(const QString& userFolder, QObject* parent)
    : AccountChangeJob(RemoteAccount(), parent), mUserFolder(userFolder) {}

QStringList InterruptedDeleteRecovery::requestedPaths(const QStringList& listed) {
    const QSet<QString> items(listed.cbegin(), listed.cend());
    QStringList requested;
    for (const QString& path : listed)
        if (!path.isEmpty() && !isThumbnailOfListedImage(path, items))
            requested.append(path);
    return requested;
}

AccountChangeResult InterruptedDeleteRecovery::recover(const QString& userFolder) {
    AccountChangeResult result;
    const DeleteRunFiles files(userFolder);
    // Leaving here keeps the session lines empty; past this point the completion line is added
    // even for 0 items.
    if (!files.anyLeft())
        return result;
    // Empty text splits into one empty string, which requestedPaths() drops, as it does the one
    // after a final line feed.
    const QStringList listed = QString::fromUtf8(contentsOf(files.listPath())).split('\n');
    const DeleteOutputParser parser(requestedPaths(listed));
    const auto sessionLine = [&result](const QString& line) { result.sessionLines.append(line); };
    result.deleted = parser.toolDeletedPaths(contentsOf(files.outputPath()), sessionLine).deleted;
    result.sessionLines.append(kCompletedLine.arg(result.deleted.size()));
    return result;
}

void InterruptedDeleteRecovery::start() {
    runOnWorker([folder = mUserFolder](RemoteWorkerState&) { return recover(folder); });
}

// The folder is captured by value, so the removal does not depend on this job still existing.
std::function<void()> InterruptedDeleteRecovery::keptFilesRemoval() const {
    return [folder = mUserFolder] { DeleteRunFiles(folder).remove(); };
}
