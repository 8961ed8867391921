/*
 * Saves a picture and a text description of the search panel into the folder an environment
 * variable names, and stays idle when that variable is empty. Signals from the model and the panel
 * restart a single-shot delay, whose timeout writes both files, so a burst of changes ends in one
 * save. Apart from that, a repeating timer runs while a search does and records the longest gap
 * between two of its ticks, which the description reports.
 */
#include "SearchPanelShot.h"

#include "AtomicFile.h"
#include "SearchPanel.h"
#include "SearchResultsModel.h"
#include "WindowShots.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <ctime>

namespace {

// Long enough for the table to have laid out and painted the change.
constexpr int kSettleMs = 300;
// This interval is also the floor of the wall figure: a thread that was never held up still shows
// gaps of about 5 ms.
constexpr int kWatchdogMs = 5;
constexpr qint64 kNsPerMs = 1000000;
// The model's check boxes are its first column.
constexpr int kCheckColumn = 0;

QString shotFolder() {
    return qEnvironmentVariable("NORVANE_SHOT_FOLDER");
}

// The clock advances only while the calling thread runs, so two readings can be subtracted only if
// both come from the same thread. A reading of 2 s and 5 ns gives 2 * 1000 * 1000000 + 5 =
// 2000000005.
qint64 threadProcessorNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 * kNsPerMs + now.tv_nsec;
}

} // namespace

int SearchPanelShot::sSearchesEnded = 0;

SearchPanelShot::SearchPanelShot(QWidget* panelWindow, QTableView* table, SearchPanel& panel)
    : QObject(panelWindow), mWindow(panelWindow), mTable(table), mPanel(panel) {
    // Leaving before the connections are made keeps both timers stopped, so nothing is ever
    // measured or written.
    if (shotFolder().isEmpty())
        return;
    mDelay.setSingleShot(true);
    mDelay.setInterval(kSettleMs);
    connect(&mDelay, &QTimer::timeout, this, &SearchPanelShot::save);
    mWatchdog.setInterval(kWatchdogMs);
    // A coarse timer may shift its ticks, which would blur gaps of a few milliseconds.
    mWatchdog.setTimerType(Qt::PreciseTimer);
    connect(&mWatchdog, &QTimer::timeout, this, &SearchPanelShot::tick);
    // Starting a running timer begins its wait again: changes at 0, 100 and 200 ms give one save
    // at about 500 ms.
    const auto later = [this] { mDelay.start(); };
    SearchResultsModel& model = panel.model();
    connect(&model, &QAbstractItemModel::modelReset, this, later);
    connect(&model, &QAbstractItemModel::rowsInserted, this, later);
    connect(&model, &QAbstractItemModel::dataChanged, this, later);
    connect(&model, &SearchResultsModel::countLineChanged, this, later);
    connect(&panel, &SearchPanel::stateChanged, this, [this, later] {
        followSearch();
        later();
    });
}

// A new search starts the watchdog and forgets the last one's stalls; its end stops it.
void SearchPanelShot::followSearch() {
    const bool searching = mPanel.state().searching;
    // The panel's state also changes for other reasons, so the timer's activity serves as the
    // memory of the last known state. Without this test a change in mid-search would wipe the
    // maxima gathered so far.
    if (searching == mWatchdog.isActive())
        return;
    if (!searching) {
        ++sSearchesEnded;
        // The maxima are kept here, so a save made after the search still reports them.
        mWatchdog.stop();
        return;
    }
    mLongestWallMs = 0;
    mLongestProcessorMs = 0;
    mSinceTick.start();
    mThreadNsAtTick = threadProcessorNs();
    mWatchdog.start();
}

void SearchPanelShot::tick() {
    const qint64 threadNs = threadProcessorNs();
    mLongestWallMs = std::max(mLongestWallMs, mSinceTick.restart());
    // The division drops the fraction: 7900000 ns count as 7 ms. A long wall gap with a short
    // processor gap means the thread was waiting or not scheduled, not computing.
    mLongestProcessorMs = std::max(mLongestProcessorMs, (threadNs - mThreadNsAtTick) / kNsPerMs);
    mThreadNsAtTick = threadNs;
}

// The picture first: a test that reads a row's state from the text finds it drawn already. The
// saving's own time is not the search's, so the watchdog starts counting again after it.
void SearchPanelShot::save() {
    const QString folder = shotFolder();
    if (!mWindow->isVisible() || !QDir().mkpath(folder))
        return;
    // If the picture fails, the old text stays, so the text is never newer than the picture.
    if (WindowShots::savePicture(mWindow, QDir(folder).filePath(QStringLiteral("search-panel.png")))) {
        AtomicFile::write(QDir(folder).filePath(QStringLiteral("search-panel.txt")), describe(), nullptr,
                          AtomicFile::Sync::Not);
    }
    mSinceTick.start();
    mThreadNsAtTick = threadProcessorNs();
}

QByteArray SearchPanelShot::describe() const {
    const SearchResultsModel& model = mPanel.model();
    QString text = "count\t" + model.countLine() + "\nsearching\t" + (mPanel.state().searching ? "1" : "0") +
                   "\nended\t" + QString::number(sSearchesEnded) + "\nheader";
    for (int column = 0; column < model.columnCount(); ++column)
        text += '\t' + model.headerData(column, Qt::Horizontal).toString();
    text += QString("\nstall\t%1\t%2\n").arg(mLongestWallMs).arg(mLongestProcessorMs);
    if (const QWidget* field = mWindow->findChild<QWidget*>(QStringLiteral("searchField"))) {
        const QPoint centre = field->mapTo(mWindow, field->rect().center());
        text += QString("field\t%1\t%2\n").arg(centre.x()).arg(centre.y());
    }
    // The buttons the panel shows, by their titles, for a test to press as a user does.
    for (const QPushButton* button : mWindow->findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const QPoint centre = button->mapTo(mWindow, button->rect().center());
        text += QString("button:%1\t%2\t%3\n").arg(button->text()).arg(centre.x()).arg(centre.y());
    }
    for (const QCheckBox* box : mWindow->findChildren<QCheckBox*>()) {
        if (!box->isVisible() || box->text().isEmpty())
            continue;
        const QPoint centre = box->mapTo(mWindow, box->rect().center());
        text += QString("checkbox:%1\t%2\t%3\n").arg(box->text()).arg(centre.x()).arg(centre.y());
    }
    // rowAt() gives -1 where no row lies. With three rows that do not fill the view, below is -1
    // and last becomes 2; with an empty model last is -1 and the loop does not run.
    const int first = std::max(0, mTable->rowAt(0));
    const int below = mTable->rowAt(mTable->viewport()->height() - 1);
    const int last = below < 0 ? model.rowCount() - 1 : below;
    for (int row = first; row <= last && row < model.rowCount(); ++row) {
        const QModelIndex check = model.index(row, kCheckColumn);
        const QRect place = mTable->visualRect(check);
        // A row scrolled so far that the centre of its check cell is outside the viewport is left
        // out.
        if (!place.isValid() || !mTable->viewport()->rect().contains(place.center()))
            continue;
        QStyleOptionViewItem option;
        // initFrom() fills in the rectangle of the whole viewport, so the cell's own must be set
        // after it.
        option.initFrom(mTable->viewport());
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        option.rect = place;
        const QRect box =
            mTable->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, mTable);
        // The cell's rectangle is in viewport coordinates; mapping from the table instead would
        // miss the offset of its header.
        const QPoint centre = mTable->viewport()->mapTo(mWindow, box.center());
        // The path goes in last, so a "%1" inside a file name is not taken for a place marker by a
        // later arg().
        text += QString("%1\t%2\t%3\t%4\n")
                    .arg(check.data(Qt::CheckStateRole).toInt())
                    .arg(centre.x())
                    .arg(centre.y())
                    .arg(model.rowAt(row).path);
    }
    return text.toUtf8();
}
