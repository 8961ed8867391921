#pragma once

#include <QList>
#include <QString>

// The "--files-from" list of a transfer, read against its local source folder. Lines are
// joined by "\n" (a last line without one counts); empty lines are skipped. Each entry is
// the listed path with doubled slashes collapsed; it is refused when it holds a ".."
// component (it would leave the source folder, and with "--relative" the account) and
// reported missing when nothing is at its local place, so that the run can name it as a
// failed file and send the rest.
class FileList {
public:
    struct Entry {
        QString listed;    // as in the list, normalised: "/a/b c.txt" or "a/b"
        QString relative;  // without leading "/": the record's "fname"
        QString localPath; // source folder + "/" + relative
        bool escapes = false;
        bool exists = false;
        bool isRegularFile = false;
        bool isDirectory = false;
        qint64 size = 0;
    };

    // False when the list file cannot be opened.
    bool read(const QString& listPath, const QString& sourceFolder);

    QList<Entry> entries() const { return mEntries; }
    // The sum of the sizes of the regular files that can be sent.
    qint64 sendableBytes() const;

private:
    QList<Entry> mEntries;
};
