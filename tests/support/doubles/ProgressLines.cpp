/*
 * Turns the bytes a run printed into records of named fields and collects as text whatever is
 * wrong with them. read() takes one line at a time, in the attribute or the bracketed column form
 * as the caller says, and both forms fill the same field names, so the checks after them are
 * shared. A line whose shape cannot be parsed is dropped with a fault, while one that parses but
 * fails a field check is faulted and still kept as a record. completed() adds to the same faults,
 * so a test should look at them after calling it.
 */
#include "ProgressLines.h"

#include <QRegularExpression>

namespace {

// The order is that of the brackets in a column line. "fname" has to stay last, because read()
// joins surplus parts back onto the last column.
const QStringList columns{"offset", "size",     "tottrf_sz",   "tot_sz",   "cum_size",
                          "per",    "rate_trf", "remain_time", "trf_type", "fname"};

QString decoded(QString value) {
    value.replace("&quot;", "\"").replace("&apos;", "'").replace("&lt;", "<").replace("&gt;", ">");
    // The ampersand is decoded last: "&amp;lt;" must end as "&lt;", and decoding it first would
    // turn it into "<".
    return value.replace("&amp;", "&");
}

} // namespace

ProgressLines ProgressLines::read(const QByteArray& output, bool attributeForm) {
    ProgressLines lines;
    if (!output.isEmpty() && !output.endsWith('\n'))
        lines.faults << "output does not end with a line feed";
    QList<QByteArray> rawLines = output.split('\n');
    // The final line feed leaves an empty last item, which would otherwise be faulted as too
    // short.
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast();
    static const QRegularExpression attribute(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    static const QRegularExpression rate(QStringLiteral("^[0-9]+\\.[0-9]{2}(kB/s|MB/s|GB/s)$"));
    for (const QByteArray& raw : rawLines) {
        const QString line = QString::fromUtf8(raw);
        Record record;
        if (line.size() <= 75) {
            lines.faults << "too short: " + line;
            continue;
        }
        if (attributeForm) {
            if (!line.startsWith('<') || !line.endsWith("/>")) {
                lines.faults << "not an element: " + line;
                continue;
            }
            auto it = attribute.globalMatch(line);
            while (it.hasNext()) {
                const auto match = it.next();
                record.fields.insert(match.captured(1), decoded(match.captured(2)));
            }
        } else {
            if (!line.startsWith('[')) {
                lines.faults << "not a column line: " + line;
                continue;
            }
            // "[0][12]" splits into "[0" and "[12", and the text after the first "[" is the value.
            // An empty column still leaves its "[", so it is not skipped and the later columns
            // keep their places.
            QStringList parts = line.split(']', Qt::SkipEmptyParts);
            if (parts.size() < columns.size()) {
                lines.faults << "too few columns: " + line;
                continue;
            }
            for (int i = 0; i < columns.size() - 1; ++i)
                record.fields.insert(columns.at(i), parts.at(i).mid(parts.at(i).indexOf('[') + 1));
            QString last = parts.at(columns.size() - 1);
            last = last.mid(last.indexOf('[') + 1);
            // A name may hold "]" itself: "[a[1].txt]" arrives as "[a[1" and ".txt" and is joined
            // again to "a[1].txt".
            for (int i = columns.size(); i < parts.size(); ++i)
                last += "]" + parts.at(i);
            record.fields.insert("fname", last);
        }
        for (const QString& column : columns) {
            if (!record.fields.contains(column))
                lines.faults << "no " + column + ": " + line;
        }
        if (record.name().isEmpty() || record.name().startsWith('/'))
            lines.faults << "bad name: " + line;
        if (!rate.match(record.fields.value("rate_trf")).hasMatch())
            lines.faults << "bad rate: " + line;
        lines.records.append(record);
    }
    return lines;
}

QMap<QString, QString> ProgressLines::completed() {
    QMap<QString, QString> done;
    for (const Record& record : records) {
        if (record.percent() != 100)
            continue;
        if (done.contains(record.name()))
            faults << "completed twice: " + record.name();
        // A repeated name replaces the earlier entry, so the type of the last completed record is
        // the one returned.
        done.insert(record.name(), record.type());
    }
    return done;
}
