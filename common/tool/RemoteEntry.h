#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// One entry of a listing of the account: the name the listing shows, the size, date and (Orka
// only) version texts, whether it is a folder and the full remote path the remote tables know it
// by ("/" and the server's path). A listing of a hundred thousand entries is read into these
// rather than into dictionaries, which cost several allocations each; the dictionary form is made
// only for callers that read it.
struct RemoteEntry {
    QString name;
    QString size;
    QString date;
    QString version;
    QString path;
    bool folder = false;

    // The dictionary form: "filePath", "fileSize", "fileModificationDate" and, when the entry has
    // one, "Version".
    QVariantMap toRecord() const;
    static QVariantList toRecords(const QList<RemoteEntry>& entries);
    // An entry of the dictionary form; its kind and path are unknown.
    static RemoteEntry fromRecord(const QVariantMap& record);
};
// Each member may be moved by its bytes, so a list of entries grows by moving bytes rather than
// entry by entry.
Q_DECLARE_TYPEINFO(RemoteEntry, Q_RELOCATABLE_TYPE);
