/*
 * Supplies the files that tell an engine what to transfer, with paths looked up through the host
 * from the profile's keys. A source list is either copied from a walk's list or built from the
 * request and increment lists within a size limit. Both ways end in writeSource(), which stops the
 * run through the host when the list cannot be written. The callers then get false and must not
 * start an engine.
 */
#include "RunListFiles.h"

#include "FileListWalk.h"
#include "RunHost.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

// A missing file gives no entries. Splitting at both "\r" and "\n" leaves an empty string between
// the two of a "\r\n" pair, which is dropped here along with lines of a single space.
QStringList candidateEntries(const QString& path) {
    const QString text = QFileInfo::exists(path) ? tessaryExtension::loadStringFromFile(path) : QString();
    QStringList entries;
    for (const QString& entry : text.split(QRegularExpression("[\r\n]"))) {
        if (!entry.isEmpty() && entry != QLatin1String(" "))
            entries << entry;
    }
    return entries;
}

} // namespace

RunListFiles::RunListFiles(RunHost& host, const RunProfile& profile) : mHost(host), mFiles(profile.files) {}

QString RunListFiles::listPath(int number) const {
    return mHost.runFilePath(mFiles.listTemplate).replace("%d", QString::number(number));
}

QString RunListFiles::sourcePath(int engine) const {
    return mHost.runFilePath(mFiles.source[engine == 1 ? 0 : 1]);
}

bool RunListFiles::setSourceFileContents(const QString& listPath, int engine) {
    if (!QFileInfo::exists(listPath))
        return true;
    return writeSource(engine, tessaryExtension::loadStringFromFile(listPath));
}

// The limit is in megabytes and is lowered in place, so a later call with the same variable gets
// only what is left.
bool RunListFiles::updateTransferFilesForEngine(int engine, double* availableLimit) {
    const int index = engine == 1 ? 0 : 1;
    const QString requests = mHost.runFilePath(mFiles.requestList[index]);
    const QString increments = mHost.runFilePath(mFiles.incrementList[index]);
    if (!QFileInfo::exists(requests) && !QFileInfo::exists(increments))
        return true;
    // Increment entries are kept without a size check and take nothing from the limit; only
    // requested files are measured.
    QStringList kept = candidateEntries(increments);
    for (QString entry : candidateEntries(requests)) {
        if (!entry.startsWith('/'))
            entry.prepend('/');
        const QFileInfo file(entry);
        if (!file.exists())
            continue;
        // Sizes are rounded down to whole megabytes: a file of 2,621,440 bytes (2.5 MB) costs 2,
        // and one below 1 MB costs nothing.
        const double megabytes = std::floor(double(file.size()) / kBytesPerMegabyte);
        // A file too big for what is left is passed over, not the end of the loop: smaller files
        // after it can still fit.
        if (megabytes > *availableLimit)
            continue;
        *availableLimit -= megabytes;
        kept << entry;
    }
    return writeSource(engine, kept.join('\n'));
}

double RunListFiles::getBackupsetSize(int engine) const {
    const QString text =
        tessaryExtension::loadStringFromFile(mHost.runFilePath(mFiles.requestSize[engine == 1 ? 0 : 1]))
            .trimmed();
    if (text.isEmpty() || text == QLatin1String("0"))
        return 0.0;
    // The file holds bytes and the result is megabytes: "5242880" gives 5.0. Text that is no
    // number gives 0.0, like an empty file.
    return text.toDouble() / kBytesPerMegabyte;
}

bool RunListFiles::writeFile(const QVariantMap& details) {
    return FileListWalk::writeListFile(details.value("fileName").toString(),
                                       details.value("bakupsetContents").toString());
}

// The earlier list goes first, so that whatever happens to the writing no engine is left with it.
bool RunListFiles::writeSource(int engine, const QString& text) {
    const QString source = sourcePath(engine);
    QFile::remove(source);
    if (FileListWalk::writeListFile(source, text))
        return true;
    mHost.logRunLine(
        QString("Unable to continue backup operation. Reason: the list of files to transfer could not be "
                "written to %1.")
            .arg(source));
    mHost.stopRun();
    return false;
}
