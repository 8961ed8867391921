#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

// The names of the folder "dir" lists. The site pages through a folder with one request per
// range, so the last folder's names are kept and a request for the same folder pages through the
// same list, even when the folder changed in between: the pages then neither repeat nor skip an
// item. Names are sorted; a name that is not UTF-8 cannot travel to the site and is left out with
// a trace line.
class DirEnumarator {
public:
    static DirEnumarator& SharedDirEnumarator();

    // The folder's names: those kept when it is the folder read last, else read now. None when
    // the folder cannot be read.
    std::optional<QStringList> Enumarat(const QString& folder);

    // Every name in the folder but "." and "..", hidden ones included, sorted; none when the
    // folder cannot be read.
    static std::optional<QStringList> namesIn(const QString& folder);

private:
    DirEnumarator() = default;

    QMutex mLock;
    QString mFolder = QStringLiteral("//");
    QStringList mList;
};
