// libFuzzer target for the transfer-tool output parser: the column form, the attribute form (both
// variants), the entity decoder and the reading of values as numbers. The input is one output line, read once
// as UTF-8 and, when its length allows, once more as raw UTF-16 so that lone surrogates reach the parser too.
// Besides not crashing, each parse must keep the parser's promises; a broken one aborts, so libFuzzer keeps
// the input.
#include "TSSYNCParser.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Checks every value against the line it came from: no value may be longer than the line, since
// values are pieces of it and decoding entities never lengthens a text; a key is a piece of the
// line too, or one of the column names (none longer than 11 characters).
class CheckingHandler : public DataHandler {
public:
    explicit CheckingHandler(const QString& line) : mLine(line) {}

    void ClearData() override { fields = 0; }
    void Data(const QString& value, const QString& key) override {
        if (value.size() > mLine.size() || key.size() > qMax<qsizetype>(mLine.size(), 11) || value.isNull())
            std::abort();
        ++fields;
    }

    int fields = 0;

private:
    const QString& mLine;
};

void parseEveryWay(const QString& line) {
    for (int option = -1; option <= 9; ++option) {
        CheckingHandler handler(line);
        const int result = TSSYNCParser::ParseLineStr(line, handler, option);
        if (result != 0 && result != -1 && result != -2)
            std::abort();
        if (result != 0 && handler.fields != 0)
            std::abort();
        if (line.size() >= 2 && line.at(0) == u'<' && result != 0)
            std::abort();
    }

    CheckingHandler web(line);
    const int webResult = TSSYNCParser::xmlWebParseStringData(line, web);
    if (webResult != 0 && webResult != -2)
        std::abort();

    const QString decoded = TSSYNCParser_Private::stringByDecodingXMLEntities(line);
    if (decoded.size() > line.size() || (!line.contains(u'&') && decoded != line))
        std::abort();

    // The readers without a copy hand out pieces of the line and nothing else.
    const auto withinLine = [&](QStringView piece) {
        return piece.isEmpty() || (piece.data() >= line.constData() &&
                                   piece.data() + piece.size() <= line.constData() + line.size());
    };
    TSSYNCParser::ForEachAttribute(line, [&](QStringView key, QStringView value) {
        if (!withinLine(key) || !withinLine(value))
            std::abort();
    });
    QStringView columns[10];
    if (TSSYNCParser::SplitColumns(line, 10, columns)) {
        for (const QStringView column : columns) {
            if (!withinLine(column))
                std::abort();
        }
    }

    // A value read as a number is what the general conversion makes of it, to the last bit.
    const double number = TSSYNCParser::NumberOf(line);
    const double expected = line.toDouble();
    if (std::isnan(expected) ? !std::isnan(number)
                             : number != expected || std::signbit(number) != std::signbit(expected))
        std::abort();

    for (qsizetype start = -1; start <= line.size() + 1; start += 1 + line.size() / 8) {
        const qsizetype end = TSSYNCParser::LocateNextDataLocation(line, start);
        if (end < -1 || end > line.size() + 1 || (end > 0 && end <= start))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    parseEveryWay(QString::fromUtf8(bytes, qsizetype(size)));
    if (size % 2 == 0)
        parseEveryWay(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
    return 0;
}
