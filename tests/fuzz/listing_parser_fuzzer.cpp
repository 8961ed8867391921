// libFuzzer target for the file-list listing parser. The input is a listing text; its first byte
// chooses the chunk size it is fed in, so that chunk boundaries fall everywhere. Besides not
// crashing, each parse must keep the parser's promises; a broken one aborts, so libFuzzer keeps
// the input:
//   - the records do not depend on how the text was cut into chunks;
//   - every record's path begins with "/", holds no "\\" and is no longer than the text;
//   - no record and no bad line is counted that the text has no line for.
#include "LDBListingParser.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    QList<LDBListingParser::Record> records;
    qint64 badLines = 0;
    bool isListing = false;
};

Outcome parse(QByteArrayView text, qsizetype chunk) {
    Outcome outcome;
    LDBListingParser parser(
        [&outcome](const QList<LDBListingParser::Record>& batch) {
            outcome.records += batch;
            return true;
        },
        7);
    for (qsizetype at = 0; at < text.size(); at += chunk)
        parser.didReadData(text.sliced(at, qMin(chunk, text.size() - at)));
    parser.finish();
    outcome.badLines = parser.badLineCount();
    outcome.isListing = parser.isListing();
    return outcome;
}

bool sameRecords(const Outcome& a, const Outcome& b) {
    if (a.records.size() != b.records.size() || a.badLines != b.badLines || a.isListing != b.isListing)
        return false;
    for (qsizetype i = 0; i < a.records.size(); ++i) {
        const LDBListingParser::Record& x = a.records.at(i);
        const LDBListingParser::Record& y = b.records.at(i);
        if (x.path != y.path || x.date != y.date || x.size != y.size)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArrayView text(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const Outcome whole = parse(text, qMax<qsizetype>(1, text.size()));
    const Outcome cut = parse(text, chunk);
    if (!sameRecords(whole, cut))
        std::abort();
    const qsizetype lines = text.count('\n') + 1;
    if (whole.records.size() + whole.badLines > lines)
        std::abort();
    for (const LDBListingParser::Record& record : whole.records) {
        if (!record.path.startsWith('/') || record.path.contains('\\') || record.path.size() > text.size() ||
            record.size < 0)
            std::abort();
    }
    return 0;
}
