#pragma once

#include <QString>
#include <QStringList>

// The transfer tool's refusal of an account in the middle of a run, as every program that runs
// the tool handles it: which refusal its text names, the message the user reads, and the account
// taken out of the files the programs share. The daemon and the application call it from their
// `handleCancelAccount`; what each then does with its own run stays theirs.
class AccountRefusal {
public:
    enum class Kind { None, Cancelled, Expired, PasswordMismatch };

    static Kind of(const QString& toolText);
    // The message through the configuration lookup, filled with the account name.
    static QString message(Kind kind, const QString& accountName);
    // A cancelled or expired account loses every scheduled job of its storage user (jobs that
    // stand next to each other included); any refusal takes the account name out of the list of
    // logged-in accounts. The lines say what could not be changed, for the trace.
    static QStringList handleCancelAccount(Kind kind, const QString& storageUser, const QString& accountName,
                                           const QString& loggedInListPath);
};
