/*
 * Cuts a byte stream into lines and turns the file lines into records, handed to the sink in
 * batches. An empty line announces a header, the header decides how the lines under it are
 * treated, and this state lasts until the next header. didReadData() joins lines cut between
 * chunks, readLine() passes each whole line to the reader for its kind, and flushBatch() latches a
 * refusal of the sink, after which no more is read. finish() has to follow the last chunk, or an
 * unterminated last line and a part-filled batch are lost.
 */
#include "LDBListingParser.h"

#include <array>
#include <utility>

namespace {

constexpr qsizetype kBadLineSamples = 20;
constexpr QByteArrayView kLogFolder = "backup_restore_logs_do_not_delete";

// Eighteen digits always fit a qint64, so the later toLongLong() cannot overflow; signs and empty
// text are refused too.
bool isDecimal(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The blank-separated fields of a line: where each of the first nine begins and ends.
struct Fields {
    std::array<qsizetype, 9> begin{};
    std::array<qsizetype, 9> end{};
    int count = 0;
};

// Ends are exclusive: in "-rw-r--r-- 1 alice staff 1234" field 4 begins at 25 and ends at 29.
// Splitting stops after nine fields, as the name may hold blanks of its own.
Fields fieldsOf(QByteArrayView line) {
    Fields fields;
    qsizetype i = 0;
    const qsizetype size = line.size();
    while (i < size && fields.count < 9) {
        while (i < size && line[i] == ' ')
            ++i;
        if (i == size)
            break;
        fields.begin[fields.count] = i;
        while (i < size && line[i] != ' ')
            ++i;
        fields.end[fields.count] = i;
        ++fields.count;
    }
    return fields;
}

} // namespace

LDBListingParser::LDBListingParser(RecordSink sink, qsizetype batchSize)
    : mSink(std::move(sink)), mBatchSize(batchSize > 0 ? batchSize : 1) {
    mBatch.reserve(mBatchSize);
}

// "/a/b/c/d/Docs/Work:" splits into seven parts, the first one empty; from index 5 on they give
// "/Docs/Work:", and the chop takes the colon. "/a/b/c/d:" has five parts and gives "/".
QString LDBListingParser::folderForHeader(const QString& header) {
    const QStringList parts = header.split('/');
    if (parts.size() <= 5)
        return QStringLiteral("/");
    QString folder = "/" + parts.mid(5).join('/');
    folder.chop(1);
    return folder;
}

bool LDBListingParser::didReadData(QByteArrayView chunk) {
    if (chunk.isEmpty())
        return finish();
    if (mSinkFailed || mFinished)
        return false;
    qsizetype start = 0;
    for (qsizetype end = chunk.indexOf('\n'); end >= 0; end = chunk.indexOf('\n', start)) {
        // This line end closes a line whose text was dropped; it still takes a number and counts
        // as bad.
        if (mSkippingOverlongLine) {
            mSkippingOverlongLine = false;
            ++mLineNumber;
            readOverlongLine();
        } else if (mRemnant.isEmpty()) {
            // A line lying whole in the chunk is read in place, without a copy.
            readLine(chunk.sliced(start, end - start));
        } else {
            mRemnant.append(chunk.sliced(start, end - start));
            readLine(mRemnant);
            mRemnant.clear();
        }
        start = end + 1;
        if (mSinkFailed)
            return false;
    }
    // A chunk that ends with a line end adds nothing, so the next line starts from an empty
    // remnant.
    if (!mSkippingOverlongLine)
        mRemnant.append(chunk.sliced(start));
    // A line is never held whole beyond the limit: its rest is skipped up to its end.
    if (mRemnant.size() > kLongestLine) {
        mRemnant.clear();
        mSkippingOverlongLine = true;
    }
    return true;
}

// A repeated call reads nothing more and returns whether the sink has accepted everything.
bool LDBListingParser::finish() {
    if (mFinished)
        return !mSinkFailed;
    if (mSkippingOverlongLine && !mSinkFailed) {
        ++mLineNumber;
        readOverlongLine();
    } else if (!mRemnant.isEmpty() && !mSinkFailed) {
        readLine(std::exchange(mRemnant, {}));
    }
    mFinished = true;
    return flushBatch();
}

void LDBListingParser::readLine(QByteArrayView line) {
    ++mLineNumber;
    // A remnant within the limit can still grow past it when the next chunk brings the line end,
    // so the length is checked here as well.
    if (line.size() > kLongestLine) {
        readOverlongLine();
        return;
    }
    if (line.isEmpty()) {
        mExpectHeader = true;
        return;
    }
    if (mExpectHeader) {
        mExpectHeader = false;
        readHeader(line);
        return;
    }
    // File lines of a skipped folder are left out on purpose and must not reach the bad-line count
    // below.
    if (line.front() != '-' || mSkippedFolder)
        return;
    if (!mFolderUsable) {
        countBadLine("a file under a folder header that could not be read");
        return;
    }
    readEntry(line);
}

// An overlong line is bad wherever it stands; in a header's place it leaves the block without a
// folder, as any header that is no header does.
void LDBListingParser::readOverlongLine() {
    if (mExpectHeader) {
        mExpectHeader = false;
        if (!mSawHeader && !mInvalidAccount)
            mFirstLineNotHeader = true;
        mFolderUsable = false;
        mSkippedFolder = false;
    }
    countBadLine("a line too long");
}

void LDBListingParser::readHeader(QByteArrayView line) {
    // True only for the first line of the text; "Invalid account." in a later header's place is
    // just a bad header.
    const bool first = !mSawHeader && !mFirstLineNotHeader && !mInvalidAccount;
    mFolderUsable = false;
    mSkippedFolder = false;
    if (first && line.trimmed() == QByteArrayView("Invalid account.")) {
        mInvalidAccount = true;
        return;
    }
    const bool looksLikeHeader = line.front() == '/' && line.back() == ':' && line.isValidUtf8();
    if (!looksLikeHeader) {
        if (first)
            mFirstLineNotHeader = true;
        countBadLine("a folder header that is not one");
        return;
    }
    mSawHeader = true;
    // The name is looked for anywhere in the header, so folders below the log folder are skipped
    // too.
    if (line.contains(kLogFolder)) {
        mSkippedFolder = true;
        return;
    }
    mFolder = folderForHeader(QString::fromUtf8(line));
    if (mFolder.contains('\\')) {
        countBadLine("a folder name holding \"\\\"");
        return;
    }
    mFolderUsable = true;
}

void LDBListingParser::readEntry(QByteArrayView line) {
    if (!line.isValidUtf8()) {
        countBadLine("not UTF-8");
        return;
    }
    const Fields fields = fieldsOf(line);
    if (fields.count < 8) {
        countBadLine("too few fields");
        return;
    }
    const QByteArrayView size = line.sliced(fields.begin[4], fields.end[4] - fields.begin[4]);
    if (!isDecimal(size)) {
        countBadLine("a size that is not a number");
        return;
    }
    // Field 7 is the time zone. In "+0000my file" the name is joined to it: the field "+0000my"
    // has seven characters, so the name starts at its sixth and runs to the line's end as "my
    // file".
    qsizetype nameStart = -1;
    if (fields.end[7] - fields.begin[7] > 5)
        nameStart = fields.begin[7] + 5;
    else if (fields.count > 8)
        nameStart = fields.begin[8];
    if (nameStart < 0) {
        countBadLine("no name");
        return;
    }
    const QByteArrayView name = line.sliced(nameStart);
    if (name.contains('\\') || name.contains('/') || name == QByteArrayView(".") ||
        name == QByteArrayView("..")) {
        countBadLine("a name that cannot be a file's");
        return;
    }
    Record record;
    // The root folder is already "/", so adding a separator there would give "//name".
    record.path = (mFolder.size() == 1 ? mFolder : mFolder + QLatin1Char('/')) + QString::fromUtf8(name);
    record.date = QString::fromUtf8(line.sliced(fields.begin[5], fields.end[5] - fields.begin[5]));
    record.size = size.toLongLong();
    mBatch.append(std::move(record));
    ++mRecordCount;
    // The result is not needed here: a refusal sets mSinkFailed, which didReadData() checks after
    // each line.
    if (mBatch.size() >= mBatchSize)
        flushBatch();
}

void LDBListingParser::countBadLine(const char* why) {
    ++mBadLineCount;
    if (mBadLineSamples.size() < kBadLineSamples)
        mBadLineSamples.append(QStringLiteral("line %1: %2").arg(mLineNumber).arg(QLatin1String(why)));
}

// An empty batch never reaches the sink, and a refused batch is dropped, not offered again.
bool LDBListingParser::flushBatch() {
    if (mSinkFailed)
        return false;
    if (mBatch.isEmpty())
        return true;
    if (!mSink(mBatch))
        mSinkFailed = true;
    mBatch.clear();
    return !mSinkFailed;
}
