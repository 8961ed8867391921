// libFuzzer target for the readers that turn a tool's output into rows: the search panel's rows of
// a classic listing or of Orka hits, and the version-history rows. The input is the output as the
// tool wrote it; its first byte chooses the run's kind and the typed pattern. Besides not crashing,
// each reading must keep its promises; a broken one aborts, so libFuzzer keeps the input:
//   - no more rows and skipped lines than the output has lines, and batches of at most the batch
//     size;
//   - every row is a file (never a folder), its path could be restored (SearchHits::refusal
//     finds nothing) and matches the pattern, and only an Orka row carries a version;
//   - a version row's number is whole and not negative, and its stored name ends in "_TSVER" and
//     at least three digits.
#include "NVVersion.h"
#include "SearchHits.h"
#include "TraceSink.h"
#include "VersionRows.h"
#include "tessaryExtension.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The readers look up the configuration table, which is not installed beside the fuzzer: each
// input would trace that it cannot be read, and those lines would bury the fuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TraceSink::setWriter([](const QString&) {});
    return 0;
}

namespace {

const char* const kPatterns[] = {"*", "report*", "a?c", "*.txt", "Users/*/x"};

void checkSearchRows(SearchHits::Kind kind, const QString& output, const QString& pattern) {
    const std::atomic<bool> stop{false};
    qsizetype handed = 0;
    const SearchHits::Outcome outcome = SearchHits::parse(
        kind, output, pattern, stop,
        [&](const QList<SearchRow>& rows, const QString&) {
            if (rows.size() > SearchHits::kBatchRows)
                std::abort();
            handed += rows.size();
            for (const SearchRow& row : rows) {
                const QString& path = row.path;
                if (path.endsWith('/') || !SearchHits::refusal(path, kind).isEmpty() ||
                    !tessaryExtension::isStringMatchesExpression(path, pattern) ||
                    (kind == SearchHits::Kind::Classic && !row.version.isNull()))
                    std::abort();
            }
        },
        true);
    const qsizetype lines = output.count('\n') + 1;
    if (handed != outcome.rows || outcome.paths.size() != outcome.rows ||
        outcome.rows + outcome.skipped > lines)
        std::abort();
}

void checkVersionRows(const QString& output) {
    static const QRegularExpression stored("_TSVER[0-9]{3,}$");
    const QList<NVVersion> rows = VersionRows::rowsOfOutput(output);
    if (rows.size() > output.count('\n') + 1)
        std::abort();
    for (const NVVersion& row : rows) {
        if (!row.versionID() || *row.versionID() < 0)
            std::abort();
        if (!stored.match(VersionRows::versionName(QStringLiteral("/a/b.txt"), *row.versionID())).hasMatch())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const SearchHits::Kind kind = data[0] & 1 ? SearchHits::Kind::Orka : SearchHits::Kind::Classic;
    const QString pattern = QString::fromLatin1(kPatterns[(data[0] >> 1) % std::size(kPatterns)]);
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    checkSearchRows(kind, output, pattern);
    checkVersionRows(output);
    return 0;
}
