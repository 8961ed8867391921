#pragma once

#include "SharedFileChange.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The application's requests to the daemon's file-list update, filed in the request file in the
// order they were made without letting the window thread wait for the file's lock: while the
// daemon holds it, the request at the head is tried again from the event loop, and the ones
// behind it wait their turn. A request still waiting when the application ends is filed then,
// with the file's usual wait, so that quitting loses none.
class DaemonRequestQueue : public QObject {
    Q_OBJECT
public:
    explicit DaemonRequestQueue(QObject* parent = nullptr);
    ~DaemonRequestQueue() override;

    void file(const QString& path, const QString& user, const QString& code, const QStringList& backupSet);
    bool isWaiting() const { return !mPending.isEmpty(); }

private:
    struct Request {
        QString path;
        QString user;
        QString code;
        QStringList backupSet;
    };

    void fileHead();
    void headEnded(bool filed, const QString& error);

    QList<Request> mPending;
    SharedFileChange mChange;
};
