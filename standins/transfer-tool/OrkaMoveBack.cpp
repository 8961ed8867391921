/*
 * Takes listed items out of the account's trash and puts them back under the same path in the
 * account's folder. run() validates a line, lets moveBack() do the rename and prints a record or
 * an error with the reason moveBack() left. The totals and the end mark follow once the list is
 * through; a stop returns before them.
 */
#include "OrkaMoveBack.h"

#include "RemoteTarget.h"
#include "StopSignal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

OrkaMoveBack::OrkaMoveBack(const ToolCommandLine& commandLine, const StandinAccount& account,
                           const StandinStorage& storage, ToolOutput& output)
    : mCommandLine(commandLine), mAccount(account), mStorage(storage), mOutput(output),
      mXml(commandLine.has("--xml-output")) {}

int OrkaMoveBack::run() {
    QFile list(mCommandLine.value("--files-from"));
    if (!list.open(QIODevice::ReadOnly)) {
        mOutput.error("nvorka: failed to open files-from file " + list.fileName() +
                      ": No such file or directory");
        return 1;
    }
    int moved = 0;
    int failed = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (!StopSignal::waitFor(mAccount.deleteDelayMs()))
            return 20;
        bool escapes = false;
        const QString path = RemoteTarget::normalisedPath("/" + QString::fromUtf8(line), &escapes);
        // This reason also stands for a refused path and a failed rename, as moveBack() replaces
        // it only when the place is taken.
        QString reason = QStringLiteral("No such file or directory");
        if (escapes || path.size() <= 1 || !moveBack(path, &reason)) {
            mOutput.error("IOERROR [" + QString::fromUtf8(line) + "] Reason: " + reason);
            ++failed;
            continue;
        }
        const QString name = mXml ? path.toHtmlEscaped() : path;
        mOutput.record(mXml ? "<item op=\"moved successfully\" fname=\"" + name + "\"/>"
                            : "[moved successfully][" + name + "]");
        ++moved;
    }
    mOutput.record(mXml ? QString("<summary tot_items_moved=\"%1\"/>").arg(moved)
                        : QString("[completed][tot_items_moved=%1]").arg(moved));
    mOutput.record(mXml ? QStringLiteral("<op_end/>") : QStringLiteral("[op_end]"));
    // One failed item is enough for status 23, even when others were moved.
    return failed == 0 ? 0 : 23;
}

bool OrkaMoveBack::moveBack(const QString& accountPath, QString* reason) {
    const QString trashed = mStorage.root() + "/trash/" + mAccount.user() + accountPath;
    const QString stored = mStorage.dataFolder(mAccount.user()) + accountPath;
    const QFileInfo item(trashed);
    // The second test lets a dangling link be moved back, since exists() looks at what the link
    // points to.
    if (!item.exists() && !item.isSymLink())
        return false;
    // Tested before any folder is made, so a refused item leaves the account's folders unchanged.
    if (QFileInfo::exists(stored)) {
        *reason = QStringLiteral("File exists");
        return false;
    }
    // The folder the item came from may be gone by now, and a rename does not create it.
    QDir().mkpath(QFileInfo(stored).path());
    return QDir().rename(trashed, stored);
}
