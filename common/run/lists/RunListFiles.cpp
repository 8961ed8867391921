#include "RunListFiles.h"

#include "FileListWalk.h"
#include "RunFileHost.h"
#include "TraceSink.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

// The text of a file the size run writes; none, with a trace line naming the file and why, when it
// is missing or cannot be read.
std::optional<QString> sizeRunFile(const QString& path) {
    QString error;
    const QString text = tessaryExtension::loadStringFromFile(path, &error);
    if (!text.isNull())
        return text;
    TraceSink::trace(QString("The size run's file %1 cannot be read (%2)")
                         .arg(path, error.isEmpty() ? QStringLiteral("not a regular file") : error));
    return std::nullopt;
}

QStringList candidateEntries(const QString& text) {
    QStringList entries;
    for (const QString& entry : text.split(QRegularExpression("[\r\n]"))) {
        if (!entry.isEmpty() && entry != QLatin1String(" "))
            entries << entry;
    }
    return entries;
}

} // namespace

RunListFiles::RunListFiles(RunFileHost& host, const RunProfile& profile)
    : mHost(host), mFiles(profile.files) {}

QString RunListFiles::listPath(int number) const {
    return numberedListPath(listTemplatePath(), number);
}

QString RunListFiles::listTemplatePath() const {
    return mHost.runFilePath(mFiles.listTemplate);
}

QString RunListFiles::numberedListPath(const QString& templatePath, int number) {
    return QString(templatePath).replace("%d", QString::number(number));
}

QString RunListFiles::sourcePath(int engine) const {
    return mHost.runFilePath(mFiles.source[engine == 1 ? 0 : 1]);
}

// The engine's source file of an earlier list must not stand in for a list that is gone: the
// engine would send those files again, as in sync, and the gone list's files not at all.
bool RunListFiles::setSourceFileContents(const QString& listPath, int engine) {
    if (!QFileInfo::exists(listPath)) {
        QFile::remove(sourcePath(engine));
        return true;
    }
    return writeSource(engine, tessaryExtension::loadStringFromFile(listPath));
}

std::optional<QString> RunListFiles::setRestoreSourceFileContents(const QString& listPath, int engine,
                                                                  bool fromRoot) {
    const QString root = QStringLiteral("/");
    // The engine's source file of an earlier list must not stand in for a list that is gone.
    if (!QFileInfo::exists(listPath)) {
        QFile::remove(sourcePath(engine));
        return fromRoot ? root : QString();
    }
    QStringList names = tessaryExtension::loadStringFromFile(listPath).split('\n');
    const QString folder = names.takeFirst();
    names.removeAll(QString());
    if (fromRoot)
        for (QString& name : names)
            name.prepend(folder + "/");
    if (!writeSource(engine, names.join('\n')))
        return std::nullopt;
    return fromRoot ? root : folder;
}

// Bytes, not whole megabytes, are counted: a file under a megabyte costs what it holds, so the
// kept files never hold more than was free.
bool RunListFiles::updateTransferFilesForEngine(int engine, double* availableLimit) {
    const int index = engine == 1 ? 0 : 1;
    const std::optional<QString> requests = sizeRunFile(mHost.runFilePath(mFiles.requestList[index]));
    const std::optional<QString> increments = sizeRunFile(mHost.runFilePath(mFiles.incrementList[index]));
    if (!requests || !increments) {
        TraceSink::trace(
            QString("The list of engine %1 is sent as it is: the size run left no lists").arg(engine));
        return true;
    }
    QStringList kept = candidateEntries(*increments);
    double availableBytes = *availableLimit * kBytesPerMegabyte;
    for (QString entry : candidateEntries(*requests)) {
        if (!entry.startsWith('/'))
            entry.prepend('/');
        const QFileInfo file(entry);
        if (!file.exists())
            continue;
        const double bytes = double(file.size());
        if (bytes > availableBytes)
            continue;
        availableBytes -= bytes;
        kept << entry;
    }
    *availableLimit = availableBytes / kBytesPerMegabyte;
    return writeSource(engine, kept.join('\n'));
}

// The free figure is compared rounded to whole megabytes, as the run's start rounded it; a list
// that takes exactly what is free leaves nothing for the other engine.
void RunListFiles::checkforBackupQuotaLimitForEngine(int engine, double* availableLimit, bool* limitApplied) {
    const double size = getBackupsetSize(engine);
    const double rounded = std::round(*availableLimit);
    if (size > rounded) {
        updateTransferFilesForEngine(engine, availableLimit);
        *limitApplied = true;
        return;
    }
    *availableLimit -= size;
    if (size == rounded)
        *limitApplied = true;
}

double RunListFiles::getBackupsetSize(int engine) const {
    const std::optional<QString> size =
        sizeRunFile(mHost.runFilePath(mFiles.requestSize[engine == 1 ? 0 : 1]));
    const QString text = size.value_or(QString()).trimmed();
    if (text.isEmpty() || text == QLatin1String("0"))
        return 0.0;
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
