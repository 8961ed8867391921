/*
 * Cuts a tool's output into lines and passes them through one Reader, which parses, checks,
 * matches and batches the hits. parse() owns the loop and the stop check, the Reader owns the
 * outcome and the rows not yet handed over. Because rows wait in the Reader, a last flush() has to
 * follow the loop however it ended.
 */
#include "SearchHits.h"

#include "RestoreName.h"
#include "SearchData.h"
#include "TSLogger.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"
#include "WildcardPattern.h"

#include <QStringMatcher>

const QString SearchHits::kTryLater = QStringLiteral("failed to retrieve the information. try later");

namespace {

constexpr int kClassicOption = 8;
constexpr int kOrkaOption = 1;

// NUL and line ends are spelled out so that a hostile or broken name stays on one trace line, cut
// at 1000 characters.
QString printable(const QString& text) {
    return QString(text).replace(QChar(0), "\\0").replace('\n', "\\n").replace('\r', "\\r").left(1000);
}

void skip(SearchHits::Outcome& outcome, const QString& line, const QString& reason) {
    ++outcome.skipped;
    TSLogger::logInteractiveTrace("Search output line skipped (" + reason + "): " + printable(line));
}

// "a/b/c.txt" gives "a/b"; a name without a slash gives an empty string, the account root of a
// classic run.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.left(slash);
}

// Lives for one parse() call and is fed the lines in order. It keeps a reference to the batch
// function, which must therefore outlive it.
class Reader {
public:
    Reader(SearchHits::Kind kind, const QString& pattern, const SearchHits::Batch& batch, bool keepPaths)
        : mKind(kind), mPattern(pattern), mBatch(batch), mKeepPaths(keepPaths),
          mTryLater(SearchHits::kTryLater) {
        mRows.reserve(SearchHits::kBatchRows);
    }

    // False when the reading ends at this line.
    bool read(const QString& line) {
        if (mKind == SearchHits::Kind::Orka && mTryLater.indexIn(line) >= 0) {
            outcome.tryLater = true;
            return false;
        }
        // Other text, such as progress or the frame around the hits, passes without a trace and is
        // not counted as skipped.
        if (!line.startsWith('[') && !line.startsWith('<'))
            return true;
        SearchData hit;
        const int option = mKind == SearchHits::Kind::Classic ? kClassicOption : kOrkaOption;
        // A classic record must also close its bracket, so a line that was cut off is skipped even
        // when the parser accepts it.
        if (TSSYNCParser::ParseLineStr(line, hit, option) != 0 || hit.FilePath().isNull() ||
            (mKind == SearchHits::Kind::Classic && !line.endsWith(']'))) {
            skip(outcome, line, QStringLiteral("not a record"));
            return true;
        }
        const QString path = hit.FilePath();
        if (path == QLatin1String(".") || path.endsWith('/'))
            return true;
        if (const QString reason = SearchHits::refusal(path, mKind); !reason.isEmpty()) {
            skip(outcome, line, reason);
            return true;
        }
        // Set before the pattern is tried, so the folder moves on even through parts of the
        // account without a hit.
        if (mKind == SearchHits::Kind::Classic)
            mFolder = parentOf(path);
        if (mPattern.matches(path))
            take(hit);
        return true;
    }

    // Calls the batch function when there are rows or a folder to report, so a classic run without
    // hits can still name its last folder. The rows are cleared right after the call; a receiver
    // that needs them later has to copy them.
    void flush() {
        if (!mRows.isEmpty() || !mFolder.isEmpty())
            mBatch(mRows, mFolder);
        mRows.clear();
        mRows.reserve(SearchHits::kBatchRows);
    }

    SearchHits::Outcome outcome;

private:
    void take(const SearchData& hit) {
        const QString path = hit.FilePath();
        // A folder is recorded here and goes no further: it adds neither to the rows nor to the
        // kept paths.
        if (hit.Permissions().startsWith('d')) {
            TSUtility::setRemoteDirectoryState(QStringLiteral("directory"), path);
            return;
        }
        const QString size = hit.FileSize().trimmed();
        TSUtility::setRemoteSize(size, path);
        mRows.append({path, size, hit.ModifiedTime(),
                      mKind == SearchHits::Kind::Orka ? hit.FileVersion() : QString()});
        ++outcome.rows;
        if (mKeepPaths)
            outcome.paths << path;
        // With kBatchRows at 500, 1200 hits arrive as 500, 500 and 200, the last part from the
        // flush() at the end of parse().
        if (mRows.size() >= SearchHits::kBatchRows)
            flush();
    }

    SearchHits::Kind mKind;
    WildcardPattern mPattern;
    const SearchHits::Batch& mBatch;
    bool mKeepPaths;
    QList<SearchRow> mRows;
    QString mFolder;
    // Every line is searched for the notice, so its skip table is built once.
    const QStringMatcher mTryLater;
};

} // namespace

QString SearchHits::refusal(const QString& path, Kind kind) {
    const QString reason = RestoreName::refusal(path, kind == Kind::Orka ? RestoreName::Form::Absolute
                                                                         : RestoreName::Form::Relative);
    if (!reason.isEmpty())
        return reason;
    // The first character is left out of the test: "/a//b" is refused here, while "//a/b" passes
    // this check.
    if (QStringView(path).mid(1).contains(u"//"))
        return QStringLiteral("the name holds an empty component");
    // Qt's decoder puts this character in place of bytes it cannot read, so the real name is lost
    // and the path could not be asked for again.
    if (path.contains(QChar::ReplacementCharacter))
        return QStringLiteral("the name was not UTF-8");
    return {};
}

SearchHits::Outcome SearchHits::parse(Kind kind, const QString& output, const QString& pattern,
                                      const std::atomic<bool>& stop, const Batch& batch, bool keepPaths) {
    Reader reader(kind, pattern, batch, keepPaths);
    qsizetype start = 0;
    while (start < output.size()) {
        if (stop) {
            reader.outcome.stopped = true;
            break;
        }
        qsizetype end = output.indexOf('\n', start);
        // A last line without a line end is read too; start then lands past the end and the loop
        // finishes.
        if (end < 0)
            end = output.size();
        const QString line = output.mid(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (!reader.read(line))
            break;
    }
    // Also reached after a stop or a try-later notice, so the rows found before it are still
    // handed over.
    reader.flush();
    return reader.outcome;
}
