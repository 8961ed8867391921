// libFuzzer target for the readers of the account server's listing reply and of the tools'
// search lines. The input is a reply as it comes over the wire; its first byte chooses the folder
// the reply is said to list. Besides not crashing, each reading must keep its promises; a broken
// one aborts, so libFuzzer keeps the input:
//   - the reply decodes to no more characters than it has bytes;
//   - every entry of a folder's listing has a name that can be one path component, and no more
//     entries come than the reply has "||"-separated records;
//   - the search-line splitters fill their out-parameters with text from the line only.
#include "MacRomanText.h"
#include "PathTemplate.h"
#include "TSUtility.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const kFolders[] = {"/", "/Documents", "/BackUp_nightly.3_alice/Users", "/a/b/"};

void checkListing(const QString& text, const QString& folder) {
    QStringList refused;
    const QVariantList entries = TSUtility::collectServerFilesOfFolder(text, folder, &refused);
    if (entries.size() > text.count(QStringLiteral("||")) + 1)
        std::abort();
    for (const QVariant& entry : entries) {
        if (!PathTemplate::isPlainName(entry.toMap().value("filePath").toString()))
            std::abort();
    }
}

bool fromLine(const QString& value, const QString& line) {
    return value.isNull() || line.contains(value);
}

void checkSplitters(const QString& line) {
    QString size;
    QString path;
    QString date;
    QString version;
    QString permission;
    QString second;
    TSUtility::parsedEntriesForOutputInfoSearch1(line, &size, &path, &date, &version);
    for (const bool orka : {false, true})
        TSUtility::
            parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDateVersion1FilePermissionVersion2ForOrkaUser(
                line, &size, &path, &date, &version, &permission, &second, orka);
    TSUtility::parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDate(line, &size, &path, &date);
    TSUtility::parsedEntriesForInfo(line, &size, &path);
    for (const QString& value : {size, path, date, version, permission})
        if (!fromLine(value, line))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString folder = QString::fromLatin1(kFolders[data[0] % std::size(kFolders)]);
    const QByteArray reply(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const QString text = MacRomanText::decodeReply(reply);
    if (text.size() > reply.size())
        std::abort();
    checkListing(text, folder);
    for (const QString& line : text.split('\n'))
        checkSplitters(line);
    return 0;
}
