#pragma once

#include <QObject>
#include <QStringList>

class ServiceRequestJob;

// The account's contact list for the share sheet's completion, fetched as a job: start() returns
// at once and finished() brings the addresses once. A failed request or a reply that is not the
// list (a web page) gives no contacts; sharing still works with typed addresses.
class ContactListJob : public QObject {
    Q_OBJECT
public:
    ContactListJob(const QString& server, const QString& user, bool brandA, QObject* parent = nullptr);

    void start();
    void cancel();

    // The addresses of a reply: the pieces between ";" that hold an address, trimmed, in order.
    static QStringList contactsOfReply(const QByteArray& reply);
    static QString url(const QString& server, const QString& user, bool brandA);

signals:
    void finished(const QStringList& contacts);

private:
    QString mServer;
    QString mUser;
    bool mBrandA = true;
    ServiceRequestJob* mRequest = nullptr;
};
