#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// Reads the account server's listing text ("filelist_final.ldb") as it arrives in chunks of any
// size and hands its file entries on in batches. The text is a series of folder blocks
// separated by an empty line: the block's first line is the folder header
// ("/<four server components>/<folder below the account>:"), every later line beginning with
// "-" is a file ("-rw-r--r-- 1 alice staff 1234 2012-01-05 10:00:00.000000000 +0000 my file"):
// fields split at runs of blanks, field 4 the size, field 5 the date, the name from field 8
// (from the sixth character of field 7 when that field is longer than five characters) to the
// end of the line, its blanks kept. Other lines (folders, totals) are not entries.
//
// Each line is decoded on its own once it is whole, so a character or a block cut between two
// chunks is read once and whole, and a line that is not valid UTF-8 costs only itself. Lines
// that are not what they claim (a short or malformed file line, a size that is not a number, a
// name holding "\" or "/", a block header that is no header, and the file lines under it, a line
// longer than kLongestLine, which is never held whole) are counted and described in
// badLineSamples(), never guessed at. Folders below the account's
// log folder "backup_restore_logs_do_not_delete" give no entries.
//
// The parser only reads: the listing run decides from isListing(), isInvalidAccount() and
// the counts whether the text may become the account's file list. Used on the file-list update
// run's worker thread.
class LDBListingParser {
public:
    struct Record {
        // The account path, "/" + folder components + name.
        QString path;
        QString date;
        qint64 size = 0;
    };
    // Takes one batch; false stops the parse (the writer failed).
    using RecordSink = std::function<bool(const QList<Record>&)>;

    static constexpr qsizetype kLongestLine = 1 << 20;

    explicit LDBListingParser(RecordSink sink, qsizetype batchSize = 1000);

    // One chunk of the text; an empty chunk ends the text (as finish()). False once the sink
    // has refused a batch.
    bool didReadData(QByteArrayView chunk);
    // Reads the last line (one without a line end) and hands on the last batch.
    bool finish();

    // The text began with a folder header, so it is a listing and not a message or a page.
    bool isListing() const { return mSawHeader && !mFirstLineNotHeader; }
    // The text is the service's "Invalid account." reply.
    bool isInvalidAccount() const { return mInvalidAccount; }
    qint64 recordCount() const { return mRecordCount; }
    qint64 badLineCount() const { return mBadLineCount; }
    qint64 lineCount() const { return mLineNumber; }
    // The first few bad lines: their number and why, for the trace.
    QStringList badLineSamples() const { return mBadLineSamples; }

    // The folder a header names: "/" + the components after the fifth "/"-separated part, less
    // the header's last character; "/" for a header of five parts or fewer.
    static QString folderForHeader(const QString& header);

private:
    void readLine(QByteArrayView line);
    void readOverlongLine();
    void readHeader(QByteArrayView line);
    void readEntry(QByteArrayView line);
    void countBadLine(const char* why);
    bool flushBatch();

    RecordSink mSink;
    qsizetype mBatchSize;
    QList<Record> mBatch;
    QByteArray mRemnant;
    QString mFolder;
    bool mSkippingOverlongLine = false;
    bool mExpectHeader = true;
    bool mFolderUsable = false;
    bool mSkippedFolder = false;
    bool mSawHeader = false;
    bool mFirstLineNotHeader = false;
    bool mInvalidAccount = false;
    bool mSinkFailed = false;
    bool mFinished = false;
    qint64 mLineNumber = 0;
    qint64 mRecordCount = 0;
    qint64 mBadLineCount = 0;
    QStringList mBadLineSamples;
};
