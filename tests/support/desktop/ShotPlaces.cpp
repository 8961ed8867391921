#include "ShotPlaces.h"

#include "DaemonWorld.h"
#include "TSLocalizedString.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

struct ToolRun {
    // False when the tool did not end in time or said it failed: on a loaded display it may not
    // get its connection ("Can't open display"), and a window that goes while it looks at the
    // windows ends it with an X error; either way it prints no window.
    bool whole = false;
    QString output;
};

ToolRun runXdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStandardPaths::findExecutable("xdotool"), arguments);
    const bool ended = tool.waitForFinished(10000);
    const QByteArray errors = tool.readAllStandardError();
    return {ended && tool.exitStatus() == QProcess::NormalExit && !errors.contains("Error") &&
                !errors.contains("Failed"),
            QString::fromUtf8(tool.readAllStandardOutput()).trimmed()};
}

} // namespace

QString xdotool(const QStringList& arguments) {
    return runXdotool(arguments).output;
}

QString visibleWindow(const QString& title) {
    return visibleWindows(title).value(0);
}

// A search that did not end whole says nothing of the window: taken for "none", a test would take
// a window that is still up for gone. It is made again.
QStringList visibleWindows(const QString& title) {
    ToolRun search;
    for (int attempt = 0; attempt < 5 && !search.whole; ++attempt)
        search = runXdotool({"search", "--onlyvisible", "--name", title});
    return search.output.split('\n', Qt::SkipEmptyParts);
}

QString visibleWindowTitles() {
    QString lines;
    for (const QString& window : visibleWindows("."))
        lines += window + ' ' + xdotool({"getwindowname", window}) + ' ' +
                 xdotool({"getwindowgeometry", window}).simplified() + '\n';
    return lines;
}

QString awaitVisibleWindow(const QString& title, int seconds) {
    QString window;
    waitFor([&] { return !(window = visibleWindow(title)).isEmpty(); }, seconds);
    return window;
}

void refocusWindow(const QString& window) {
    xdotool({"windowfocus", "--sync", xdotool({"search", "--maxdepth", "0", "--name", ""})});
    xdotool({"windowfocus", "--sync", window});
}

void clickAt(const QString& window, const QPoint& point) {
    xdotool({"windowfocus", "--sync", window});
    xdotool({"mousemove", "--window", window, QString::number(point.x()), QString::number(point.y()), "click",
             "1"});
}

void doubleClickAt(const QString& window, const QPoint& point) {
    xdotool({"windowfocus", "--sync", window});
    xdotool({"mousemove", "--window", window, QString::number(point.x()), QString::number(point.y()), "click",
             "--repeat", "2", "--delay", "80", "1"});
}

bool clickPlaceOnceListed(const QString& window, const QString& listing, const QString& name, int seconds) {
    std::optional<QPoint> place;
    if (!waitFor([&] { return (place = placeOf(listing, name)).has_value(); }, seconds))
        return false;
    clickAt(window, *place);
    return true;
}

bool pressInSheet(const QString& title, const QString& sheetListing, const QString& button, int seconds) {
    // The sheet is the newest window of the title, on top of the others: a busy sheet of the same
    // title that is still shown below it is not the one the user clicks.
    QString sheet;
    if (!placeOf(sheetListing, button) || !waitFor(
                                              [&] {
                                                  const QStringList shown = visibleWindows(title);
                                                  sheet = shown.isEmpty() ? QString() : shown.last();
                                                  return !sheet.isEmpty();
                                              },
                                              30))
        return false;
    // A click lost to a loaded machine, or given at a place a shot took before the sheet was laid
    // out, is given again while the sheet stays, as a user clicks again on a button that did
    // nothing. The next sheet of the same title is another window, which is never clicked.
    const auto gone = [&] { return !visibleWindows(title).contains(sheet); };
    return waitFor(
        [&] {
            if (gone())
                return true;
            if (const std::optional<QPoint> place = placeOf(sheetListing, button))
                clickAt(sheet, *place);
            return waitFor(gone, 5);
        },
        seconds);
}

bool closeSheetWithOk(const QString& sheetListing, const QString& title) {
    if (!placeOf(sheetListing, "OK") || visibleWindow(title).isEmpty())
        return false;
    // As a user does when a click did nothing, OK is pressed again: a click that came before the
    // sheet was mapped, or at a place a shot took before the sheet was laid out, is lost. Every
    // other try presses Return, which the sheet takes as its default button, OK.
    int tries = 0;
    return waitFor(
        [&] {
            const QString sheet = visibleWindow(title);
            if (sheet.isEmpty())
                return true;
            const std::optional<QPoint> ok = placeOf(sheetListing, "OK");
            if (tries++ % 2 == 0 && ok) {
                clickAt(sheet, *ok);
            } else {
                xdotool({"windowfocus", "--sync", sheet});
                xdotool({"key", "Return"});
            }
            return waitFor([&] { return visibleWindow(title).isEmpty(); }, 3);
        },
        60);
}

bool typeIntoChooser(const QString& title, const QString& text) {
    QString chooser;
    if (!waitFor([&] { return !(chooser = visibleWindow(title)).isEmpty(); }, 30))
        return false;
    xdotool({"windowfocus", "--sync", chooser});
    xdotool({"type", "--delay", "20", text});
    const auto gone = [&] { return visibleWindow(title) != chooser; };
    for (int attempt = 0; attempt < 3 && !gone(); ++attempt) {
        xdotool({"key", "Return"});
        waitFor(gone, 5);
    }
    return waitFor(gone, 30);
}

bool listingSheetGone() {
    return waitFor([] { return visibleWindow("^Loading files\\.\\.\\.$").isEmpty(); }, 120);
}

QStringList shotLines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                          : QStringList();
}

QList<ShotFrame> shotFrames(const QString& path) {
    QList<ShotFrame> frames;
    for (const QString& line : shotLines(path)) {
        const QStringList fields = line.split('\t');
        if (fields.size() != 8)
            continue;
        frames.append({fields[0],
                       QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt()),
                       QSize(fields[5].toInt(), fields[6].toInt()), fields[7] == QLatin1String("1")});
    }
    return frames;
}

QRect windowOnScreen(const QString& window) {
    QMap<QString, int> values;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n'))
        values.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

std::optional<QPoint> placeOf(const QString& listing, const QString& name) {
    for (const QString& line : shotLines(listing)) {
        const QStringList fields = line.split('\t');
        if (fields.size() >= 3 && fields.at(0) == name)
            return QPoint(fields.at(1).toInt(), fields.at(2).toInt());
    }
    return std::nullopt;
}

std::optional<OutlineRow> outlineEntryOf(const QString& listing, const QString& name) {
    return outlineEntryIn(shotLines(listing), name);
}

std::optional<OutlineRow> outlineEntryIn(const QStringList& lines, const QString& name,
                                         std::optional<int> depth) {
    for (const QString& line : lines) {
        const QStringList fields = line.split('\t');
        if (fields.size() == 9 && fields.at(8) == name && (!depth || fields.at(0).toInt() == *depth))
            return OutlineRow{fields.at(1).toInt(), QPoint(fields.at(2).toInt(), fields.at(3).toInt()),
                              QPoint(fields.at(6).toInt(), fields.at(7).toInt()), fields.at(0).toInt()};
    }
    return std::nullopt;
}

std::optional<QPoint> outlineRowOf(const QString& listing, const QString& name) {
    const std::optional<OutlineRow> row = outlineEntryOf(listing, name);
    return row ? std::optional<QPoint>(row->name) : std::nullopt;
}

bool closeFirstLoginNotice(const QString& shots) {
    std::optional<QPoint> close;
    if (!waitFor(
            [&] {
                return (close = placeOf(shots + "/first-login-notice.txt", "automaticMessageClose:"))
                    .has_value();
            },
            60))
        return false;
    const QString title = "^" + QRegularExpression::escape(TSLocalizedString("ApplicationName")) + "$";
    // The shot is saved before the window manager has mapped the notice: a notice not shown yet is
    // not one that was closed, and one left open covers the next sheet of its title.
    waitFor([&] { return !visibleWindow(title).isEmpty(); }, 30);
    // A click that came before the notice was mapped is given again. A shot taken before the
    // notice was laid out places its button wrongly, so every other try closes it with Escape,
    // which the notice takes as its Close button.
    int tries = 0;
    return waitFor(
        [&] {
            const QString notice = visibleWindow(title);
            if (notice.isEmpty())
                return true;
            if (tries++ % 2 == 0) {
                clickAt(notice, *close);
            } else {
                xdotool({"windowfocus", "--sync", notice});
                xdotool({"key", "Escape"});
            }
            return waitFor([&] { return visibleWindow(title).isEmpty(); }, 2);
        },
        30);
}

bool choosePrivateKey(const QString& shots, const QString& key, int seconds) {
    QString window;
    std::optional<QPoint> option;
    if (!waitFor([&] { return !(window = visibleWindow("^Encryption$")).isEmpty(); }, seconds) ||
        !waitFor(
            [&] {
                return (option = placeOf(shots + "/key-choice-window.txt", "customEnryptionBtn")).has_value();
            },
            60))
        return false;
    clickAt(window, *option);
    // The focus is on the chosen option; the key's two fields follow it.
    xdotool({"key", "--clearmodifiers", "Tab"});
    xdotool({"type", "--delay", "20", key});
    xdotool({"key", "--clearmodifiers", "Tab"});
    xdotool({"type", "--delay", "20", key});
    xdotool({"key", "--clearmodifiers", "Return"});
    return true;
}
