#pragma once

#include "SynchronousWrapper.h"

#include <QList>
#include <QString>
#include <QStringList>

// The share sheet's decisions and its request to the account's share page, without a window:
// the password rules, the addresses of the To and Cc fields and the POST that asks the service
// to mail the link. Every value of the query and every name of the body is percent-encoded, so
// an address such as "a+tag@example.com" or a password holding "&" reaches the service as typed.
class ShareRequest {
public:
    struct Item {
        QString path;
        bool isFolder = false;
    };

    // What the sheet shows and the user set; the sheet renders it and share() reads only it.
    struct Form {
        QString to;
        QString cc;
        QString sharePassword;
        QString validDays = QStringLiteral("15");
        QString downloads = QStringLiteral("40");
        bool writeEnabled = false;
        bool uploadNewFile = false;
        bool imageGallery = false;
        QList<Item> items;
    };

    struct Account {
        QString user;
        QString password;
        // The account's main web server, "host" or "host:port".
        QString server;
        bool isOrka = false;
        bool brandA = true;
    };

    static constexpr int kPasswordLength = 8;
    static const QString kInvalidAddress;
    static const QString kPasswordLengthAlert;
    static const QString kPasswordCharactersAlert;
    static const QString kSent;
    static const QString kNotSent;

    // The password as the field keeps it while typing: at most eight characters (cut is set when
    // the typing went beyond, for the beep).
    static QString passwordAsTyped(const QString& typed, bool* cut = nullptr);
    // The addresses of a field: separated by ",", trimmed, empty ones dropped.
    static QStringList addresses(const QString& field);
    // Whether the Share button may be pressed: a recipient and something to share.
    static bool canShare(const Form& form);
    // The alert that stops the share, empty when it may go.
    static QString refusal(const Form& form);

    static QString url(const Account& account, const Form& form);
    static QByteArray body(const Form& form);
    static SynchronousWrapper::Request request(const Account& account, const Form& form);
};
