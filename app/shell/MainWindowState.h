#pragma once

#include "MenuItemModel.h"
#include "MultipleMacChoice.h"

#include <QString>
#include <QStringList>

// What the main window shows of the session; the shell's sequences set it and the window only
// renders it, so that no decision reads a widget back.
struct MainWindowState {
    // Which of the three toolbar sets the window carries.
    enum class Toolbar { Full, WithoutSnapshots, WithoutMultipleComputers };

    bool visible = false;
    QString title;
    bool brandA = true;
    QString upgradeToolTip;
    bool shareButtonVisible = false;
    bool trashButtonVisible = false;
    bool continuousProtectionChecked = false;
    Toolbar toolbar = Toolbar::Full;
    // The buttons of the toolbar set, by their actions.
    MenuModel toolbarItems;
    // The remote outline's columns by identifier, in order.
    QStringList remoteColumns = {QStringLiteral("RemoteExpandableColumn"), QStringLiteral("RemoteNameColumn"),
                                 QStringLiteral("RemoteSizeColumn"), QStringLiteral("RemoteDateColumn"),
                                 QStringLiteral("RemoteFileVersion")};
    QString remoteRootTitle;
    QString multipleComputerNote;
    bool multipleComputerCancelVisible = true;
    // The multiple-computer message area: the folder the computer backs up into, or the way to
    // configure one, and whether the area is collapsed.
    MultipleMacChoice::Message multipleMacMessage = MultipleMacChoice::message(false, QString());
    bool multipleMacDetailsHidden = false;
    // The sheet with a spinner over the window while the remote browser waits for the server (a
    // listing, a snapshot switch, a folder size), by its title; empty when none is up.
    QString remoteBusySheet;
    // The action the busy sheet's Cancel sends, for a wait the user may end; no Cancel when empty.
    QString remoteBusyCancelAction;
    // A line under the busy sheet's title naming what a change of the account works on.
    QString remoteBusyDetail;
    // The quota: the share used, its label (white once critical), the total and the used space.
    int quotaPercent = 0;
    QString quotaLabel;
    bool quotaCritical = false;
    QString quotaTotal;
    QString quotaUsed;
    // The quota's own spinner: the service is asked for the figures of an account whose stored
    // total is not yet known.
    bool quotaSpinning = false;
    // The recalculate button and its spinner, off and turning while the storage platform's
    // recalculation runs.
    bool recalculateEnabled = true;
    bool recalculateSpinning = false;
    // The backup set's total size against the quota: the level, the text, white on a full level.
    int backupSetPercent = 0;
    QString backupSetSizeText;
    bool backupSetSizeWhite = false;
    // The throttle controls (see BandwidthThrottle).
    bool throttleChecked = false;
    int throttleValue = 0;
    bool autopauseShown = false;
    QString pauseTitle = QStringLiteral("Pause");
    bool pausedShown = false;
    // The schedule strip's line: when the account's next scheduled backup runs.
    QString nextScheduleMessage;
};
