/*
 * Writes batches of file records into a journal database and deals with journals left unfinished.
 * The constructor makes the file, append only queues in memory, and commit opens the file, writes
 * the queue in one transaction and closes it again; complete comes last. The journal path doubles
 * as the state: while it is empty, commit and complete refuse to work. recoverUnfinished is
 * independent of any instance and decides by an integrity check whether a leftover is completed or
 * set aside.
 */
#include "EngineFileJournal.h"

#include "Clock.h"
#include "DateFormat.h"
#include "FMDatabase.h"
#include "NVDatabaseWrapper.h"
#include "TraceSink.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

const QString kNotApplicable = QStringLiteral("NA");

// Opening and reading the journal under its own name lets SQLite roll back a transaction that
// was cut off, from the rollback file beside it; the whole file is then checked.
bool isReadableWhole(const QString& path, QString* problem) {
    FMDatabase database(path);
    if (!database.open()) {
        *problem = database.lastErrorMessage();
        return false;
    }
    const QString verdict = database.stringForQuery(QStringLiteral("PRAGMA integrity_check"));
    // integrity_check answers "ok" for an intact file and describes the damage otherwise; a query
    // that fails gives no verdict, so the error state is tested too.
    const bool whole = verdict == QLatin1String("ok") && !database.hadError();
    if (!whole)
        *problem = database.hadError() ? database.lastErrorMessage() : verdict;
    // Closed after the messages are read and before the caller renames the file.
    database.close();
    return whole;
}

QString unusedName(const QString& path) {
    QString name = path;
    // exists follows links and is false for a dangling one, so links are tested separately. The
    // names tried are "x", "x_2", "x_3" and so on.
    for (int counter = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++counter)
        name = path + QLatin1Char('_') + QString::number(counter);
    return name;
}

} // namespace

EngineFileJournal::EngineFileJournal(const QString& folder, const QString& mainDBName)
    : mDatabase(std::make_unique<NVDatabaseWrapper>()) {
    QString error;
    QString path;
    if (mDatabase->initializeDatabaseAtPathFor1000(folder, mainDBName, 0, &error, &path))
        mJournalPath = path;
    else
        TraceSink::trace(
            QString("The journal of backed-up files could not be made in %1: %2").arg(folder, error));
    // The file is not held open between batches; commit opens it anew.
    mDatabase->closeDatabase();
}

EngineFileJournal::~EngineFileJournal() = default;

void EngineFileJournal::append(const QVariantMap& record) {
    mPending.append(record);
}

bool EngineFileJournal::commit(const RowContext& context) {
    // The queue is emptied before anything can fail, so a false result means these records are
    // gone from here. A caller that wants to report or repeat them must keep its own copy.
    const QList<QVariantMap> records = std::exchange(mPending, {});
    if (mJournalPath.isEmpty())
        return false;
    QString error;
    if (!mDatabase->openDatabaseAtPath(QString(), QString(), &error)) {
        TraceSink::trace(QString("The journal %1 could not be opened: %2").arg(mJournalPath, error));
        return false;
    }
    // One transaction for the batch means that a stop midway leaves none of its rows behind.
    mDatabase->beginTransaction();
    for (const QVariantMap& record : records) {
        // A record that yields no row is skipped without making the commit fail.
        if (const std::optional<QVariantList> row = journalRow(record, context))
            mDatabase->insertRecord(*row, false, 0, &error);
    }
    const bool committed = mDatabase->commitTransaction();
    if (!committed)
        TraceSink::trace(QString("The journal %1 could not be written: %2")
                             .arg(mJournalPath, mDatabase->lastErrorMessage()));
    mDatabase->closeDatabase();
    return committed;
}

bool EngineFileJournal::complete() {
    if (mJournalPath.isEmpty())
        return false;
    QString error;
    const bool completed = mDatabase->unInitializeDatabase(&error);
    if (!completed)
        TraceSink::trace(QString("The journal %1 could not be completed: %2").arg(mJournalPath, error));
    // Cleared even after a failure, so the journal takes no more batches and a second call returns
    // false.
    mJournalPath.clear();
    return completed;
}

EngineFileJournal::Recovery EngineFileJournal::recoverUnfinished(const QString& progressPath) {
    QString problem;
    if (isReadableWhole(progressPath, &problem)) {
        // Cuts the last suffix only: "x.ibt.progress" becomes "x.ibt".
        const QString complete = progressPath.left(progressPath.lastIndexOf(QLatin1Char('.')));
        // QFile::rename does not replace an existing file, so a completed journal of that name is
        // preserved and the unfinished one is kept.
        if (QFile::rename(progressPath, complete)) {
            TraceSink::trace(QString("The unfinished journal %1 was completed as %2 for the merge")
                                 .arg(progressPath, complete));
            return Recovery::Completed;
        }
        TraceSink::trace(QString("The unfinished journal %1 could not be completed as %2; it stays")
                             .arg(progressPath, complete));
        return Recovery::Kept;
    }
    const QString aside = unusedName(progressPath + QLatin1String(".damaged"));
    if (!QFile::rename(progressPath, aside)) {
        TraceSink::trace(QString("The unfinished journal %1 cannot be read (%2) nor set aside; it stays")
                             .arg(progressPath, problem));
        return Recovery::Kept;
    }
    const QString rollback = progressPath + QLatin1String("-journal");
    // SQLite finds a rollback file by the database's name plus "-journal", so it has to follow the
    // new name to remain usable with it.
    if (QFileInfo::exists(rollback))
        QFile::rename(rollback, aside + QLatin1String("-journal"));
    TraceSink::trace(QString("The unfinished journal %1 cannot be read (%2); it is set aside as %3")
                         .arg(progressPath, problem, aside));
    return Recovery::SetAside;
}

std::optional<QVariantList> EngineFileJournal::journalRow(const QVariantMap& record,
                                                          const RowContext& context) {
    const QString path = record.value("LDBFilePath").toString();
    const QVariant size = record.value("LDBFileSize");
    const QFileInfo file(path);
    // Read from the disk when the batch is committed, not when the record was queued; the size
    // comes from the record. A file that has gone has no valid date.
    const QDateTime modified = file.lastModified();
    if (path.isEmpty() || !size.isValid() || size.isNull() || !modified.isValid())
        return std::nullopt;
    const QString backupsetDate =
        context.backupsetTimestamp.isEmpty() ? dateText(Clock::now()) : context.backupsetTimestamp;
    // The values are matched to columns by position, so their order must not change.
    return QVariantList{databasePath(path, context.pathPrefix),
                        dateText(modified),
                        size,
                        kNotApplicable,
                        kNotApplicable,
                        file.isDir(),
                        backupsetDate,
                        kNotApplicable};
}

QString EngineFileJournal::databasePath(const QString& localPath, const QString& prefix) {
    QString joined = localPath;
    if (!prefix.isEmpty()) {
        QString head = prefix;
        // Trailing slashes go so that the joint has exactly one: "/PC/" and "/home/x" give
        // "/PC/home/x". A prefix of "/" shrinks to nothing and leaves the path unchanged.
        while (head.endsWith('/'))
            head.chop(1);
        joined = head + (localPath.startsWith('/') ? QString() : QStringLiteral("/")) + localPath;
    }
    QString result = QLatin1Char('\\') + QString(joined).replace('/', '\\');
    // The literal is three backslashes. They arise when the joined path begins with two slashes,
    // and removing one restores the usual two.
    if (result.startsWith(QLatin1String("\\\\\\")))
        result.remove(0, 1);
    return result;
}

QString EngineFileJournal::dateText(const QDateTime& date) {
    return DateFormat::format(date, "%Y-%m-%d %H:%M:%S %z");
}
