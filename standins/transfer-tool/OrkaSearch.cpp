/*
 * Searches an account's files or its trash by name and prints what it finds between header lines
 * and a closing count. run() walks the folder once, sorting entries into kept versions, which it
 * only counts, and names that matches() accepts; recordHit() then prints the accepted ones with
 * their version count. answerTryLater() is a separate answer that does no walk.
 */
#include "OrkaSearch.h"

#include "StoredVersions.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QRegularExpression>

const QString OrkaSearch::kTryLater = QStringLiteral("failed to retrieve the information. try later");

// The remote path is split at its last slash: "Users/a/report*" gives the pattern "report*" here
// and the folder "Users/a" in run().
OrkaSearch::OrkaSearch(const ToolCommandLine& commandLine, const RemoteTarget& target,
                       const StandinAccount& account, const StandinStorage& storage, ToolOutput& output)
    : mCommandLine(commandLine), mTarget(target), mAccount(account), mStorage(storage), mOutput(output),
      mPattern(target.path().section('/', -1)), mTrash(commandLine.has("--trash")) {}

bool OrkaSearch::matches(const QString& name) const {
    const Qt::CaseSensitivity sensitivity =
        mCommandLine.has("--case") ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // An empty pattern is contained in every name, so it matches everything below the folder.
    if (!mPattern.contains('*') && !mPattern.contains('?'))
        return name.contains(mPattern, sensitivity);
    // The converted expression is anchored at both ends: "report*" matches "report1.txt" but not
    // "myreport1.txt".
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mPattern),
                                     sensitivity == Qt::CaseSensitive
                                         ? QRegularExpression::NoPatternOption
                                         : QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

void OrkaSearch::recordHit(const QString& accountPath, const QFileInfo& entry, int versions) {
    // toHtmlEscaped() leaves line breaks alone, and a raw one in a name would split the record
    // into two lines.
    const QString fname = accountPath.toHtmlEscaped().replace('\n', "&#10;").replace('\r', "&#13;");
    // The name is filled in last, as a later arg() would replace a "%1" that happens to stand in
    // it.
    mOutput.record(
        QString(R"(<hit perm="%1" size="%2" mod_time="%3" file_ver="%4" in_trash="%5" fname="%6"/>)")
            .arg(entry.isDir() ? "drwxr-xr-x" : "-rw-r--r--")
            .arg(entry.isDir() ? 4096 : entry.size())
            .arg(entry.lastModified().toUTC().toString("yyyy-MM-dd HH:mm:ss"))
            .arg(versions)
            .arg(mTrash ? "1" : "0")
            .arg(fname));
}

void OrkaSearch::answerTryLater() {
    mOutput.record(QStringLiteral("receiving search results ..."));
    mOutput.record(kTryLater);
}

int OrkaSearch::run() {
    const QString root =
        mTrash ? mStorage.root() + "/trash/" + mAccount.user() : mStorage.dataFolder(mAccount.user());
    const QString below = mTarget.path().section('/', 0, -2);
    const QString folder = QDir::cleanPath(root + "/" + below);
    // A missing trash folder is no error: the walk finds nothing and the search ends with 0 hits.
    if (!mTrash && !QFileInfo(folder).isDir()) {
        mOutput.error("orka: change_dir \"" + below + "\" failed: No such file or directory (2)");
        return 23;
    }
    mOutput.record(QStringLiteral("receiving search results ..."));
    mOutput.record("search of " + (below.isEmpty() ? QStringLiteral("/") : below) + " for " + mPattern);
    // The versions are counted in one walk before any hit is answered, as a version may be listed
    // before its file.
    QList<QFileInfo> entries;
    QHash<QString, int> keptVersions;
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        if (const QString file = StoredVersions::storedFileOf(entry.filePath());
            !file.isEmpty() && entry.isFile())
            ++keptVersions[file];
        else if (matches(entry.fileName()))
            entries.append(entry);
    }
    int hits = 0;
    const QDir account(root);
    for (const QFileInfo& entry : entries) {
        // A file with two kept versions is reported with 3; an entry without any gets 1, as
        // value() returns 0 for an unknown key.
        recordHit("/" + account.relativeFilePath(entry.filePath()) + (entry.isDir() ? "/" : ""), entry,
                  1 + keptVersions.value(entry.filePath()));
        ++hits;
    }
    mOutput.record(QString("search done: %1 hits").arg(hits));
    return 0;
}
