/*
 * Turns the client's output into events and its error lines into the form failures are counted by.
 * feed() cuts the bytes into segments and readSegment() tells marked item lines, progress lines
 * and plain names apart. A progress line does not say which file it belongs to, so the last plain
 * name is carried over in mCurrentName, also between calls. fileErrorLine() works apart from this
 * and keeps no state.
 */
#include "RsyncOutputReader.h"

#include <QRegularExpression>

namespace {

const QString marker = QStringLiteral("@@NVITEM@@");

} // namespace

QString RsyncOutputReader::outFormat() {
    return marker + "%i|%l|%b|%n";
}

QList<RsyncOutputReader::Event> RsyncOutputReader::feed(const QByteArray& bytes) {
    QList<Event> events;
    mPending += bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < mPending.size(); ++i) {
        const char c = mPending.at(i);
        if (c != '\n' && c != '\r')
            continue;
        // Decoding waits for the whole segment, so a multi-byte character split between two pieces
        // of output stays intact.
        readSegment(QString::fromUtf8(mPending.mid(start, i - start)), &events);
        start = i + 1;
    }
    mPending.remove(0, start);
    return events;
}

void RsyncOutputReader::readSegment(const QString& segment, QList<Event>* events) {
    if (segment.isEmpty())
        return;
    if (segment.startsWith(marker)) {
        const QString rest = segment.mid(marker.size());
        const QStringList fields = rest.split('|');
        if (fields.size() < 4)
            return;
        Event event;
        event.type = Event::Type::ItemDone;
        event.itemized = fields.at(0);
        event.length = fields.at(1).toLongLong();
        event.bytes = fields.at(2).toLongLong();
        // A name may itself hold "|": "a|b" arrives as two fields and is joined again here.
        event.name = fields.mid(3).join('|');
        events->append(event);
        // With the item done, progress lines are ignored until another name arrives.
        mCurrentName.clear();
        return;
    }
    // The blank at the start is required; "  1,024  50%  1.00MB/s  0:00:01" gives 1024 bytes once
    // the commas are removed.
    static const QRegularExpression progress(
        QStringLiteral("^\\s+([0-9,]+)\\s+([0-9]+)%\\s+\\S+\\s+[0-9:]+(\\s.*)?$"));
    const QRegularExpressionMatch match = progress.match(segment);
    if (match.hasMatch()) {
        if (mCurrentName.isEmpty())
            return;
        Event event;
        event.type = Event::Type::FileProgress;
        event.bytes = match.captured(1).remove(',').toLongLong();
        event.name = mCurrentName;
        events->append(event);
        return;
    }
    // rsync names the file it is about to send on a line of its own before its progress.
    if (!segment.startsWith(' '))
        mCurrentName = segment;
}

QString RsyncOutputReader::fileErrorLine(const QString& rsyncLine) {
    if (!rsyncLine.startsWith("rsync: "))
        return QString();
    const qsizetype open = rsyncLine.indexOf('"');
    // Taking the first and the last quote keeps a path that itself holds quotes whole.
    const qsizetype close = rsyncLine.lastIndexOf('"');
    if (open < 0 || close <= open)
        return QString();
    const QString path = rsyncLine.mid(open + 1, close - open - 1);
    QString reason = rsyncLine.mid(close + 1).trimmed();
    // A daemon's side names its module after the path: "(in tessary)".
    static const QRegularExpression moduleNote(QStringLiteral("^\\(in [^)]*\\)\\s*"));
    // The pieces come off from the front in order, each exposing the next: "(in tessary) failed:
    // Permission denied (13)" loses the module note, then "failed:", then the number, and leaves
    // "Permission denied".
    reason.remove(moduleNote);
    if (reason.startsWith(':'))
        reason = reason.mid(1).trimmed();
    if (reason.startsWith("failed:"))
        reason = reason.mid(7).trimmed();
    static const QRegularExpression errnoSuffix(QStringLiteral("\\s*\\([0-9]+\\)$"));
    reason.remove(errnoSuffix);
    if (reason.isEmpty())
        return QString();
    return "SFERROR: \"" + path + "\",\"" + reason + "\"";
}
