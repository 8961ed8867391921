#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// What the tests of the built program read of the window shots it saves (NORVANE_SHOT_FOLDER),
// and the pointer and keys they drive its windows with on their own X display.

// Runs xdotool with the arguments; its output, trimmed, empty when it printed nothing.
QString xdotool(const QStringList& arguments);
// The first visible window with the title; empty while none is mapped.
QString visibleWindow(const QString& title);
// Every visible window with the title.
QStringList visibleWindows(const QString& title);
// Each visible window with a title, as "<id> <title>" lines: what a failing test saw.
QString visibleWindowTitles();
// Where the window is on the screen; empty when it is not there.
QRect windowOnScreen(const QString& window);
// The first visible window with the title, once one is mapped (within the seconds given); empty
// when none came.
QString awaitVisibleWindow(const QString& title, int seconds = 60);
// The keyboard focus given to the window anew: first to the root window, then to the window, so
// that the program hears the window get the focus even where the X focus was on it already. A Qt
// program keeps its own idea of the focused window from the focus events it was sent; where that
// stayed behind the display's (a focus-in that came while a modal sheet was closing is passed on
// to the sheet), it sends the keys to that window, or finds no active window for a shortcut,
// however often the window is focused again.
void refocusWindow(const QString& window);
// A click with the first button at the point of the window, after the window got the focus.
void clickAt(const QString& window, const QPoint& point);
// A double click there, as a user opens a row.
void doubleClickAt(const QString& window, const QPoint& point);

// The text typed into the visible chooser with the title, as a user does, and Return pressed until
// the chooser goes (a first Return may only close the completion list the typing opened); false
// when no chooser came or it stayed.
bool typeIntoChooser(const QString& title, const QString& text);

// True once no listing of the account's tree holds its busy sheet up (within two minutes): the sheet
// is modal to the main window, so a click given under it is lost.
bool listingSheetGone();

// The lines of a shot's text file; none while it is missing.
QStringList shotLines(const QString& path);
// A control or text of a window's shot as its frames file lists it: its rectangle in the window,
// the room its text needs (empty for none), and whether the window shows it whole.
struct ShotFrame {
    QString name;
    QRect rect;
    QSize needed;
    bool whole = false;
};
QList<ShotFrame> shotFrames(const QString& path);
// The centre of the named place (a button, a row of a list, "text:<label>") as a window's shot
// lists it, in the window's coordinates.
std::optional<QPoint> placeOf(const QString& listing, const QString& name);
// The named place, once the window's shot lists it (within the seconds given), clicked as
// clickAt() does; false when it never came.
bool clickPlaceOnceListed(const QString& window, const QString& listing, const QString& name,
                          int seconds = 60);
// The button clicked where the sheet's shot places it, in the sheet found by its title, until that
// sheet is gone (true) or the seconds have passed.
bool pressInSheet(const QString& title, const QString& sheetListing, const QString& button, int seconds = 30);
// The alert sheet's OK clicked where the sheet's shot places it, and the sheet, found by its title,
// gone; false when the sheet or its button is missing or the sheet stays.
bool closeSheetWithOk(const QString& sheetListing, const QString& title);

// An outline's row by its name, as the outline's shot lists it: its check state (0 off, 1 mixed,
// 2 on), the centres of its check box and of its name, and its depth (0 for a top row).
struct OutlineRow {
    int checkState = 0;
    QPoint box;
    QPoint name;
    int depth = 0;
};
std::optional<OutlineRow> outlineEntryOf(const QString& listing, const QString& name);
// The same among the lines of the shot read already; only at the depth given, when one is.
std::optional<OutlineRow> outlineEntryIn(const QStringList& lines, const QString& name,
                                         std::optional<int> depth = std::nullopt);

// The centre of the remote outline's row name, as the outline's shot lists it.
std::optional<QPoint> outlineRowOf(const QString& listing, const QString& name);

// The first login's notice, once the application placed it in its shot, closed with its Close
// button as the user closes it, so that it covers nothing a test clicks; false when it never came.
bool closeFirstLoginNotice(const QString& shots);

// The key window of a new Orka account, once it is shown (within the seconds given), answered as
// its user does: the private key chosen, typed and confirmed, and OK pressed with Return; false
// when the window never came.
bool choosePrivateKey(const QString& shots, const QString& key, int seconds);
