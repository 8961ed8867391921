/*
 * Saves a picture of a window and a text of where its outline's rows are drawn. Signals from the
 * outline, its model and a followed table's model all start one single-shot timer, and save() runs
 * when it expires. The text is built in memory by writeRows(), which descends through expanded
 * rows, and then writeTable(), and is written in one go. With no shot folder set, no signal is
 * connected and the timer stays idle.
 */
#include "OutlineShot.h"

#include "AtomicFile.h"
#include "WindowShots.h"

#include <QDir>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextStream>
#include <QTreeView>

namespace {

// Long enough for the outline to have laid out and painted the change.
constexpr int kSettleMs = 300;

QString shotFolder() {
    return qEnvironmentVariable("NORVANE_SHOT_FOLDER");
}

} // namespace

OutlineShot::OutlineShot(QWidget* window, QTreeView* outline, const QString& name, int checkColumn,
                         int nameColumn)
    : QObject(outline), mWindow(window), mOutline(outline), mName(name), mCheckColumn(checkColumn),
      mNameColumn(nameColumn) {
    // Starting a running timer sets it back to the full interval, so a burst of changes gives one
    // shot, 300 ms after the last.
    mDelay.setSingleShot(true);
    mDelay.setInterval(kSettleMs);
    connect(&mDelay, &QTimer::timeout, this, &OutlineShot::save);
    if (shotFolder().isEmpty())
        return;
    connect(mOutline, &QTreeView::expanded, &mDelay, qOverload<>(&QTimer::start));
    connect(mOutline, &QTreeView::collapsed, &mDelay, qOverload<>(&QTimer::start));
}

void OutlineShot::followModel(QAbstractItemModel* model) {
    follow(model);
}

// The table must not be null, though it may have no model. Cells are later read from whatever
// model the table has then, but only the model it has now triggers a shot.
void OutlineShot::followTable(QAbstractItemView* table) {
    mTable = table;
    follow(table->model());
}

// A null model is accepted, for a view that has none yet. Following the same model twice does no
// more than restart the timer twice.
void OutlineShot::follow(QAbstractItemModel* model) {
    if (shotFolder().isEmpty() || !model)
        return;
    const auto later = [this] { mDelay.start(); };
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::dataChanged, this, later);
}

// The picture first: a test that reads a row's state from the text finds it drawn already.
void OutlineShot::save() {
    const QString folder = shotFolder();
    if (!mWindow->isVisible() || !QDir().mkpath(folder))
        return;
    // If the picture can't be saved, the text is left as it was, so it never describes a newer
    // state than the picture.
    if (!WindowShots::savePicture(mWindow, QDir(folder).filePath(mName + QStringLiteral(".png"))))
        return;
    QByteArray rows;
    QTextStream out(&rows);
    writeRows(out, QModelIndex(), 0);
    writeTable(out);
    // The stream buffers what it is given; the bytes must reach the array before it is written
    // out.
    out.flush();
    AtomicFile::write(QDir(folder).filePath(mName + QStringLiteral(".txt")), rows, nullptr,
                      AtomicFile::Sync::Not);
}

// Writes the rows under one parent, each followed by its own children when expanded, so the order
// is that of the outline from top to bottom. Without a model the loop ends at once.
void OutlineShot::writeRows(QTextStream& out, const QModelIndex& parent, int depth) const {
    const QAbstractItemModel* model = mOutline->model();
    for (int row = 0; model && row < model->rowCount(parent); ++row) {
        const QModelIndex check = model->index(row, mCheckColumn, parent);
        const QModelIndex name = model->index(row, mNameColumn, parent);
        QStyleOptionViewItem option;
        option.initFrom(mOutline->viewport());
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        // The style works out the check box's place from the cell's rectangle and features, so the
        // point follows the style in use. The same option is then refilled for the name cell.
        option.rect = mOutline->visualRect(check);
        const QRect box =
            mOutline->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, mOutline);
        option.rect = mOutline->visualRect(name);
        // Replaces the check box feature rather than adding to it, so that no room is reserved for
        // a box beside the picture.
        option.features = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
        // A view with no icon size of its own reports an invalid one; 16 by 16 stands in for it.
        option.decorationSize = mOutline->iconSize().isValid() ? mOutline->iconSize() : QSize(16, 16);
        const QRect picture =
            mOutline->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, mOutline);
        // Item rectangles are in the viewport's coordinates; mapTo() needs the window to be an
        // ancestor of the viewport.
        const auto inWindow = [this](const QPoint& point) {
            return mOutline->viewport()->mapTo(mWindow, point);
        };
        const QPoint boxCentre = inWindow(box.center());
        const QPoint pictureCentre = inWindow(picture.center());
        const QPoint nameCentre = inWindow(option.rect.center());
        // A checked top-level row "A" with centres (20,45), (50,45) and (120,45) gives 0, 2, 20,
        // 45, 50, 45, 120, 45, A, separated by tabs.
        out << depth << '\t' << check.data(Qt::CheckStateRole).toInt() << '\t' << boxCentre.x() << '\t'
            << boxCentre.y() << '\t' << pictureCentre.x() << '\t' << pictureCentre.y() << '\t'
            << nameCentre.x() << '\t' << nameCentre.y() << '\t' << name.data().toString() << '\n';
        if (mOutline->isExpanded(check))
            writeRows(out, check, depth + 1);
    }
}

void OutlineShot::writeTable(QTextStream& out) const {
    const QAbstractItemModel* model = mTable ? mTable->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex cell = model->index(row, column);
            const QString text = cell.data().toString();
            const QRect place = mTable->visualRect(cell);
            // Skipped cells leave gaps in the numbers, as each line carries the cell's own row and
            // column in the model.
            if (text.isEmpty() || !place.isValid())
                continue;
            const QPoint centre = mTable->viewport()->mapTo(mWindow, place.center());
            out << "table\t" << row << '\t' << column << '\t' << centre.x() << '\t' << centre.y() << '\t'
                << text << '\n';
        }
    }
}
