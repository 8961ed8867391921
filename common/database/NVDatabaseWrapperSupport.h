#pragma once

#include <QString>

// What the sources of NVDatabaseWrapper share: the names of its files, the master's table and the
// texts and paths every part reports or opens.
namespace NVDatabaseWrapperSupport {

inline constexpr char kCreateMainTable[] =
    "CREATE TABLE FILE_TABLE(FILEPATH char(1024) primary key,FILE_LMD char(256),FILE_SIZE __int64, "
    "ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, BKSET_LMD char(50), SYNC_DATE char(50))";

inline constexpr char kMasterExtension[] = ".ib";
inline constexpr char kJournalExtension[] = ".ibt";
inline constexpr char kNotApplicable[] = "NA";
inline constexpr char kNotOpen[] = "The database is not open";

void setError(QString* error, const QString& message);

QString cantOpenMessage();

// "<folder>/<fileName>", with exactly one separator between the two.
QString fileInFolder(const QString& folder, const QString& fileName);

QString masterFilePath(const QString& folder, const QString& mainDBName);

// A folder's path as the prefix of everything below it: ending with "\".
QString folderPrefix(const QString& folder);

// The end of the range of texts that begin with a prefix ending in "\": the same text with
// that "\" raised to "]", the next character. Under SQLite's binary order (bytes of UTF-8) a
// text t satisfies prefix <= t < end exactly when it begins with the prefix, so the range is
// an exact prefix match that the FILEPATH key index answers directly; unlike LIKE it has no
// wildcards and does not ignore letter case.
QString prefixRangeEnd(const QString& prefix);

} // namespace NVDatabaseWrapperSupport
