#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reads what the rsync client writes while it sends a list: one out-format line per item
// when the item is done ("%i|%l|%b|%n": itemized changes, length, bytes sent, name, behind a
// marker) and, for a file under way, its name on a line of its own followed by progress
// updates separated by carriage returns. Output arrives in pieces; a line is read only when
// its end has arrived.
class RsyncOutputReader {
public:
    struct Event {
        enum class Type { ItemDone, FileProgress };
        Type type = Type::ItemDone;
        QString itemized; // "<f+++++++++", ".f          ", "cd+++++++++", ...
        qint64 length = 0;
        qint64 bytes = 0; // ItemDone: bytes sent; FileProgress: bytes done so far
        QString name;
    };

    // The --out-format argument whose lines this reader understands.
    static QString outFormat();
    QList<Event> feed(const QByteArray& bytes);

    // A per-file error line of rsync ('rsync: [sender] link_stat "/p" failed: No such file or
    // directory (2)') in the form the system counts failed files by:
    // 'SFERROR: "/p","No such file or directory"'. Empty for a line that names no file.
    static QString fileErrorLine(const QString& rsyncLine);

private:
    void readSegment(const QString& segment, QList<Event>* events);

    QByteArray mPending;
    QString mCurrentName;
};
