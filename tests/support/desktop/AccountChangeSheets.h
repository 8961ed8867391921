#pragma once

#include <QPoint>
#include <QString>

// The menus, sheets and panel buttons of a change of the account (a delete, a move back, emptying
// the trash) in the built application, answered as a user answers them: with the pointer where
// the window shots place each control, or with the keys a user presses. Each returns false when
// the control never came or its window stayed.

// The outline's context menu opened on the row (the row clicked first, so the menu is the row's),
// walked down to the enabled item of that rank with the keys and chosen with Return.
void chooseFromRowMenu(const QString& window, const QPoint& row, int rank);

// A button of the search panel pressed where its shot places it.
bool pressPanelButton(const QString& shots, const QString& title);

// The panel's Delete pressed and its question answered Yes: true once the list of what goes is
// shown on the main window.
bool askToDeleteTicked(const QString& shots);
// A button of that list pressed: true once the list has gone.
bool pressDeleteListButton(const QString& shots, const QString& title);

// The busy sheet with the title up and naming the item (if one), its Cancel pressed: true once
// the sheet has gone. The title is matched whole and as it is written: xdotool takes a name for a
// pattern, in which the brackets of "file(s)" would match no bracket. The shot must name the item
// too: a sheet of the same title shown before (emptying the trash lists it first) is laid out for
// its one line, with its Cancel higher up.
bool cancelBusySheet(const QString& shots, const QString& title, const QString& item);

// The notice a change of the account ends with on the main window, once its shot says the text,
// closed with its OK (Return, its default button) as the user closes it.
bool closeNotice(const QString& shots, const QString& text);
