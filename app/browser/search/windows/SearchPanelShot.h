#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTableView;
class QWidget;
class SearchPanel;

// With NORVANE_SHOT_FOLDER set, a moment after each change of the search panel (its rows, their
// check boxes, the count, the panel's state) the panel is saved as "search-panel.png", and what it
// shows as "search-panel.txt", so that a test of the whole program can see it and use it: the
// lines "count\t<count text>", "searching\t<0|1>", "ended\t<searches ended since the panel was
// first shown>" (which tells a test that the rows shown are its own search's; the panel's window may be
// made anew at each opening, the count goes on), "header\t<column titles,
// tab-separated>", "stall\t<longest wall ms>\t<longest processor ms>", "field\t<x>\t<y>" (the search field's
// centre), "button:<title>\t<x>\t<y>" for each button shown, "checkbox:<title>\t<x>\t<y>" for each check box
// shown, then one line per visible row with its check state (0 off, 2 on), the centre of its check box in the
// panel's coordinates and its path.
//
// While a search runs, a watchdog timer ticks on the window thread every few milliseconds; the
// longest time between two ticks is how long the thread was kept from its events, both on the
// clock and in the thread's own processor time (which a busy machine does not lengthen).
class SearchPanelShot : public QObject {
    Q_OBJECT
public:
    SearchPanelShot(QWidget* panelWindow, QTableView* table, SearchPanel& panel);

private:
    void followSearch();
    void tick();
    void save();
    QByteArray describe() const;

    QWidget* mWindow;
    QTableView* mTable;
    SearchPanel& mPanel;
    QTimer mDelay;
    QTimer mWatchdog;
    QElapsedTimer mSinceTick;
    qint64 mThreadNsAtTick = 0;
    qint64 mLongestWallMs = 0;
    qint64 mLongestProcessorMs = 0;
    static int sSearchesEnded;
};
