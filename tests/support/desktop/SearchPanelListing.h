#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the built application tells of its search panel in the shot folder ("search-panel.txt",
// see SearchPanelShot), read for the tests that drive the panel as a user does.
struct PanelText {
    QString count;
    bool searching = true;
    // Searches the panel has ended since it was made: a listing whose number is above the one read
    // before a search began shows that search's rows, never an earlier one's.
    int ended = 0;
    QStringList header;
    qint64 stallWallMs = -1;
    qint64 stallProcessorMs = -1;
    QPoint field;
    struct Row {
        Qt::CheckState state = Qt::Unchecked;
        QPoint box;
        QString path;
    };
    QList<Row> rows;

    // The number of the count text ("20,001 items found" gives 20001).
    int found() const { return count.section(' ', 0, 0).remove(',').toInt(); }
    std::optional<Row> row(const QString& path) const;
    // The last row whose path ends with "/" and the name.
    std::optional<Row> rowNamed(const QString& name) const;
};

// The panel's listing in the shot folder; a default one (searching, no rows) while none is there.
PanelText panelText(const QString& shots);

// The panel opened from the main window with ctrl+f (a panel left open closed first, and the keys
// pressed again while a job of the main window keeps the panel shut), the text typed into its field as a user
// types it and Return pressed: the listing once this search has ended and the whole answer is
// shown (whole), or the last one read when that never came. The panel keeps an earlier search's
// rows until a new one starts, so only a listing of more ended searches than before counts. The
// panel is closed again with Escape unless the test goes on in it.
enum class PanelAfterSearch { Close, KeepOpen };
PanelText searchInPanel(const QString& main, const QString& shots, const QString& text,
                        const std::function<bool(const PanelText&)>& whole,
                        PanelAfterSearch after = PanelAfterSearch::Close);
