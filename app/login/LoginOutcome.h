#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where one step of the login left it: refused with an alert (and perhaps a session-log line),
// waiting for the user to pick one of an address's accounts, or logged in to an account of
// either kind.
struct LoginOutcome {
    enum class Kind { Failed, ChooseAccount, Orka, Classic };

    Kind kind = Kind::Failed;
    // The alert: empty title and text for none.
    QString alertTitle;
    QString alert;
    QStringList buttons;
    // The line for the session log; empty for none.
    QString sessionLine;
    // The accounts to choose from.
    QStringList accounts;
    // The user-name field after the step: the account name an e-mail address resolved to.
    QString userField;
    // The address to record as the login's "EmailID"; empty for a login by name.
    QString emailID;
    // The alert runs the brand's sign-up page when its first button is chosen.
    bool offersSignUp = false;
    // The application ends with this status once the user has read the alert.
    std::optional<int> exitStatus;

    bool succeeded() const { return kind == Kind::Orka || kind == Kind::Classic; }
};
