#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The progress records a run printed, read the way the system's parser reads them. Every
// line that is not a valid record (75 characters or fewer, the wrong shape, a name with a
// leading "/", a line without its "\n") is kept in faults.
struct ProgressLines {
    struct Record {
        QMap<QString, QString> fields;
        QString name() const { return fields.value("fname"); }
        int percent() const { return fields.value("per").toInt(); }
        QString type() const { return fields.value("trf_type"); }
    };

    QList<Record> records;
    QStringList faults;

    static ProgressLines read(const QByteArray& output, bool attributeForm);
    // Name -> type of each record with "per" 100; a name completed twice is a fault.
    QMap<QString, QString> completed();
};
