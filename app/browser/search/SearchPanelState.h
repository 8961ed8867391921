#pragma once

#include <QString>
#include <QStringList>

// What the search panel shows, decided by SearchPanel; the window renders it and reads nothing
// back from its widgets.
struct SearchPanelState {
    bool visible = false;
    bool orka = false;
    bool trash = false;
    // A search runs: the field, the actions and the check boxes are disabled, the progress shows.
    bool searching = false;
    QString searchText;
    // "Search", "Trash Search" or "Stop Search".
    QString searchButtonTitle = QStringLiteral("Search");
    // "Delete" or, in the trash, "Delete Forever", with its tool tip.
    QString deleteButtonTitle = QStringLiteral("Delete");
    QString deleteToolTip;
    // The move-back and empty-trash buttons, in the trash only.
    bool showTrashButtons = false;
    // Orka accounts choose whether the search ignores case.
    bool showIgnoreCase = false;
    bool ignoreCase = true;
    // "Searching in:\n<folder>" while a classic search reads its listing.
    QString searchingIn;
    // The trash's notice line.
    QString heading;
    QStringList recentSearches;
    // An alert to show over the panel, with the application's name as its title; empty for none.
    QString alert;

    bool operator==(const SearchPanelState&) const = default;
};
