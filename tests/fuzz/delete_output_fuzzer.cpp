// libFuzzer target for the delete report reader: the classic service's reply, the transfer tool's
// standard output (both forms) and its error text. Whatever the input, a path counted as deleted
// must be one of the requested paths or under one, and never the account's root; a broken
// promise aborts, so libFuzzer keeps the input.
#include "DeletablePath.h"
#include "DeleteOutputParser.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QStringList kRequested{QStringLiteral("/Documents"), QStringLiteral("/a b/")};

void checkPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        const bool under = path == "/Documents" || path.startsWith("/Documents/") || path == "/a b" ||
                           path.startsWith("/a b/");
        if (!under || !DeletablePath::canDeleteFile(path))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const DeleteOutputParser parser(kRequested);
    checkPaths(parser.classicDeletedPaths(input));
    checkPaths(parser.classicRefreshedPaths(input));
    checkPaths(parser.toolMissingPaths(input));
    const DeleteOutputParser::ToolReport report = parser.toolDeletedPaths(input, [](const QString&) {});
    checkPaths(report.deleted);
    if (DeleteOutputParser::failureText(input).size() > QString::fromUtf8(input).size())
        std::abort();
    return 0;
}
