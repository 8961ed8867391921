/*
 * Turns the panel's tab-separated listing into a PanelText and drives the panel with xdotool until
 * that listing holds a search's answer. The two sides meet only in the file: searchInPanel gives
 * clicks and keys, then has panelText read the listing anew at each poll and judges from the
 * number of ended searches whether the rows are its own. The row lookups work on a listing already
 * read and touch neither file nor display.
 */
#include "SearchPanelListing.h"

#include "DaemonWorld.h"
#include "EventWait.h"
#include "ShotPlaces.h"

#include <QFile>

#include <gtest/gtest.h>

std::optional<PanelText::Row> PanelText::row(const QString& path) const {
    for (const Row& each : rows)
        if (each.path == path)
            return each;
    return std::nullopt;
}

// The loop runs to the end so that a later match replaces an earlier one. The "/" before the name
// keeps "a.txt" from matching "/x/ba.txt".
std::optional<PanelText::Row> PanelText::rowNamed(const QString& name) const {
    std::optional<Row> found;
    for (const Row& each : rows)
        if (each.path.endsWith('/' + name))
            found = each;
    return found;
}

PanelText panelText(const QString& shots) {
    QFile file(shots + "/search-panel.txt");
    PanelText text;
    if (!file.open(QIODevice::ReadOnly))
        return text;
    // A field read with value() comes back empty when the line is too short, so it counts as "" or
    // 0; at() is used past the first field only once the size is checked. A row has exactly four
    // fields: "2", "14", "60", "/a/b" gives a checked row with its box at (14, 60).
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        const QString& key = fields.at(0);
        if (key == QLatin1String("count"))
            text.count = fields.value(1);
        else if (key == QLatin1String("searching"))
            text.searching = fields.value(1) == QLatin1String("1");
        else if (key == QLatin1String("ended"))
            text.ended = fields.value(1).toInt();
        else if (key == QLatin1String("header"))
            text.header = fields.mid(1);
        else if (key == QLatin1String("stall")) {
            // A stall line with a missing number reads as 0, so -1 remains only while the listing
            // has no stall line.
            text.stallWallMs = fields.value(1).toLongLong();
            text.stallProcessorMs = fields.value(2).toLongLong();
        } else if (key == QLatin1String("field") && fields.size() == 3)
            text.field = {fields.value(1).toInt(), fields.value(2).toInt()};
        else if (fields.size() == 4)
            text.rows << PanelText::Row{
                Qt::CheckState(key.toInt()), {fields.at(1).toInt(), fields.at(2).toInt()}, fields.at(3)};
    }
    return text;
}

PanelText searchInPanel(const QString& main, const QString& shots, const QString& text,
                        const std::function<bool(const PanelText&)>& whole, PanelAfterSearch after) {
    // A panel a change left open (a move back opens it again on the trash) is closed first.
    if (const QString open = visibleWindow("^Search$"); !open.isEmpty()) {
        xdotool({"windowfocus", "--sync", open});
        xdotool({"key", "Escape"});
        waitFor([] { return visibleWindow("^Search$").isEmpty(); }, 30);
    }
    // The keys open nothing while a job of the main window runs: the user presses them again.
    QString panel;
    const bool opened = waitFor(
        [&] {
            refocusWindow(main);
            xdotool({"key", "--clearmodifiers", "ctrl+f"});
            return waitFor([&] { return !(panel = visibleWindow("^Search$")).isEmpty(); }, 5);
        },
        120);
    if (!opened)
        ADD_FAILURE() << "ctrl+f opened no search panel; the focus was on "
                      << xdotool({"getwindowfocus", "getwindowname"}).toStdString()
                      << ", the screen showed:\n"
                      << visibleWindowTitles().toStdString();
    // The field is clicked first, as a user does: a panel shown again keeps its focus where it was
    // left, and Return on a focused button would press that button instead of searching.
    waitFor([&] { return !panelText(shots).field.isNull(); }, 30);
    clickAt(panel, panelText(shots).field);
    // The field may still hold an earlier search's text; selecting it lets the typing replace it.
    xdotool({"key", "--clearmodifiers", "ctrl+a"});
    xdotool({"type", "--delay", "50", text});
    // Read before Return is pressed: if it is 3, only a listing with 4 or more counts. Read
    // afterwards, it could include this search already, and the wait below would run to its end.
    const int endedBefore = panelText(shots).ended;
    xdotool({"key", "Return"});
    PanelText shown;
    EventWait::until(
        [&] {
            shown = panelText(shots);
            return shown.ended > endedBefore && !shown.searching && whole(shown);
        },
        60000);
    // The wait lets the panel go before the caller gives its next keys or clicks.
    if (after == PanelAfterSearch::Close) {
        xdotool({"key", "Escape"});
        waitFor([] { return visibleWindow("^Search$").isEmpty(); }, 30);
    }
    return shown;
}
