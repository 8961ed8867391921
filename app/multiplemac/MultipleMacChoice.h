#pragma once

#include "FolderNameRule.h"
#include "MultipleMacState.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The decisions of the multiple-computer windows, without a widget: the names the machines list
// offers, whether a typed name may name this computer's folder (and the refusal when not), the
// question before switching off, and the texts of the main window's message area.
class MultipleMacChoice {
public:
    // The three ways the multiple-computer window names this computer's folder.
    enum Source { ComputerName = 0, MachinesList = 1, OtherName = 2 };

    // The account's kind decides the folder rule: older classic accounts get "_MAC" names.
    MultipleMacChoice(FolderNameRule::Brand brand, bool newerKind, bool orka);

    // The folder of a computer (or typed) name under this account's rule; empty when nothing of it
    // can name a folder.
    QString folderName(const QString& name) const;
    // A folder the machines list offers, as it is named there: it keeps the name another computer
    // backs up into, with no second "_MAC".
    QString listedFolderName(const QString& listed) const;
    FolderNameRule::Brand brand() const { return mBrand; }
    // The typed name as the folder-name window takes it: the cleaned name, or the refusal to show.
    struct Validation {
        QString folder;
        QString refusal;
    };
    Validation validateFolderName(const QString& typed) const;
    // The other computers' folders at the account's top: "_MAC" folders of an older account, every
    // folder but the snapshots of a newer one (from the names the listing gave, in its order).
    QStringList machinesList(const QStringList& rootNames) const;
    // This computer's folder is at the account's top: an undecided account switches on.
    bool holdsComputerFolder(const QStringList& rootNames, const QString& computerName) const;
    // After a listing of the account's top, an account of the per-computer layout (every Orka
    // account is one) that backs up into no folder yet takes this computer's: the folder to switch
    // on, empty when there is nothing to do or the computer's name names no folder.
    QString firstListingFolder(const MultipleMacState::Entry& entry, const QString& computerName) const;
    static QString disablingQuestion(const QString& folder);

    // The message area: "Your computer is configured to backup to" and "'<name>' folder" while on
    // with a folder, "Multiple Computer Backup is not configured" otherwise.
    struct Message {
        QString text;
        QString folder;
        // The folder's own name, the folder field's tool tip.
        QString folderToolTip;
        bool configureButtonShown = false;
    };
    static Message message(bool on, const QString& folder);

private:
    bool appendsMac() const { return !mNewerKind && !mOrka; }

    FolderNameRule::Brand mBrand;
    bool mNewerKind;
    bool mOrka;
};
