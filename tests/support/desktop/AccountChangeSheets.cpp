#include "AccountChangeSheets.h"

#include "DaemonWorld.h"
#include "ShotPlaces.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace {

const QString kNoticeTitle = QStringLiteral("^Norvane for Linux$");
const QString kDeleteListTitle = QStringLiteral("^Deleting$");

} // namespace

void chooseFromRowMenu(const QString& window, const QPoint& row, int rank) {
    const QStringList at{"mousemove", "--window", window, QString::number(row.x()), QString::number(row.y())};
    xdotool(at + QStringList{"click", "1"});
    xdotool(at + QStringList{"click", "3", "sleep", "0.5"});
    QStringList keys{"key", "--delay", "100"};
    for (int step = 0; step < rank; ++step)
        keys << "Down";
    xdotool(keys << "Return");
}

bool pressPanelButton(const QString& shots, const QString& title) {
    const std::optional<QPoint> button = placeOf(shots + "/search-panel.txt", "button:" + title);
    const QString panel = visibleWindow("^Search$");
    if (!button || panel.isEmpty())
        return false;
    clickAt(panel, *button);
    return true;
}

bool askToDeleteTicked(const QString& shots) {
    const QString list = shots + "/sheet Delete List.txt";
    QFile::remove(list);
    if (!pressPanelButton(shots, "Delete"))
        return false;
    QString question;
    if (!waitFor([&] { return !(question = visibleWindow(kNoticeTitle)).isEmpty(); }, 30))
        return false;
    xdotool({"windowfocus", "--sync", question});
    xdotool({"key", "--clearmodifiers", "alt+y"});
    return waitFor([&] { return placeOf(list, "OK") && !visibleWindow(kDeleteListTitle).isEmpty(); }, 60);
}

bool pressDeleteListButton(const QString& shots, const QString& title) {
    return !visibleWindow(kDeleteListTitle).isEmpty() &&
           pressInSheet(kDeleteListTitle, shots + "/sheet Delete List.txt", title);
}

bool cancelBusySheet(const QString& shots, const QString& title, const QString& item) {
    const QString name = "^" + QRegularExpression::escape(title) + "$";
    const QString shot = shots + "/busy-sheet.txt";
    QString sheet;
    if (!waitFor([&] { return !(sheet = visibleWindow(name)).isEmpty(); }, 60) ||
        !waitFor(
            [&] {
                const QString lines = shotLines(shot).join('\n');
                return lines.contains(title) && lines.contains(item);
            },
            30))
        return false;
    if (!placeOf(shot, "Cancel"))
        return false;
    // A click lost to a loaded machine is given again, as a user clicks again on a button that
    // did nothing; the place is read anew, since the sheet may have been laid out since.
    return waitFor(
        [&] {
            const std::optional<QPoint> cancel = placeOf(shot, "Cancel");
            const QString shown = visibleWindow(name);
            if (shown.isEmpty())
                return true;
            if (cancel)
                clickAt(shown, *cancel);
            return waitFor([&] { return visibleWindow(name).isEmpty(); }, 5);
        },
        30);
}

bool closeNotice(const QString& shots, const QString& text) {
    const QString shot = shots + "/sheet Account Change Error.txt";
    if (!waitFor([&] { return placeOf(shot, "text:" + text).has_value(); }, 60))
        return false;
    // The keys go to the notice itself: the search panel a change gives back may come up over the
    // notice's OK, and a click there would press the panel's button. Return presses OK, its default.
    // Every sheet of the title is given the key in turn: an earlier sheet of the same title may
    // still be mapped, and the first one found is not always the notice.
    return waitFor(
        [] {
            const QStringList notices = visibleWindows(kNoticeTitle);
            if (notices.isEmpty())
                return true;
            // The focus is given anew: a program whose own idea of the focused window stayed behind
            // the display's sends the keys to that window instead.
            for (const QString& notice : notices) {
                xdotool({"windowraise", notice});
                refocusWindow(notice);
                xdotool({"key", "Return"});
            }
            return waitFor([] { return visibleWindow(kNoticeTitle).isEmpty(); }, 5);
        },
        60);
}
