#pragma once

#include "NVVersion.h"

#include <QList>
#include <QString>

// The rows of the version-history table and the stored names of a file's versions. The tool's
// output is trusted no more than any server text: a line that does not parse, or whose "ver" is
// not a whole number, is left out with a trace line, since a row without a number could only
// restore a version that does not exist.
class VersionRows {
public:
    static const QString kNoVersions;

    // The version records of the tool's output, in its order; the size text is formatted for the
    // table and the version's number kept as its ID.
    static QList<NVVersion> rowsOfOutput(const QString& output);
    // The account's name of a stored version: the path, "_TSVER" and the number in at least three
    // digits (7 gives "_TSVER007"; four digits and more stay as they are).
    static QString versionName(const QString& path, qint64 version);
};
