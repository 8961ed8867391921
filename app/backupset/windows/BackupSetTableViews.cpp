/*
 * Makes the two tables and later binds each to its model, in that order: the make functions set
 * what needs no model, the show functions what depends on the model's columns. The backup-set
 * table carries a label in its viewport, which showBackupSet finds again by name, so it needs a
 * view from makeBackupSetTable. From then on the model's signals show and hide that label.
 */
#include "BackupSetTableViews.h"

#include "BackupSetTableModel.h"
#include "GradientTableImageCell.h"
#include "GradientTableTextCell.h"
#include "LocalFilesTableModel.h"
#include "TSTableView.h"
#include "TableIcons.h"
#include "iTableColumnHeaderCell.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The ground of the backup-set table, dark enough for its white paths.
const QColor kBackupSetGround = QColor::fromRgbF(0.2f, 0.22f, 0.25f);
// The name is the one link between addEmptyLabel, which sets it, and followEmptiness, which looks
// the label up by it.
const QString kEmptyLabel = QStringLiteral("BackupSetEmptyLabel");

// What an empty backup set says over its table; clicks and drops go through it to the table.
void addEmptyLabel(TSTableView& view) {
    auto* label =
        new QLabel(QStringLiteral("Tick the folders and files to back up in My Computer"), view.viewport());
    label->setObjectName(kEmptyLabel);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, QColor::fromRgbF(0.75f, 0.77f, 0.8f));
    label->setPalette(colours);
    // A layout on the viewport keeps the label as large as the visible table when that is resized.
    auto* layout = new QVBoxLayout(view.viewport());
    layout->addWidget(label);
}

// The label shows exactly while the set is empty.
void followEmptiness(TSTableView& view, BackupSetTableModel& model) {
    // The label must already be in the viewport, since update uses the pointer without a check.
    auto* label = view.viewport()->findChild<QLabel*>(kEmptyLabel);
    const auto update = [label, &model] { label->setVisible(model.rowCount() == 0); };
    // The label is the context of the connections, so they end with it and update is not called
    // for a deleted label.
    QObject::connect(&model, &QAbstractItemModel::modelReset, label, update);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, label, update);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, label, update);
    // Run once by hand, since the rows a model already holds send no signal.
    update();
}

TSTableView* makeTable(QWidget* parent, const QString& name) {
    auto* view = new TSTableView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideMiddle);
    view->verticalHeader()->hide();
    // Lowered first, so that the style's own minimum height cannot keep the rows above 20 pixels.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

} // namespace

TSTableView* BackupSetTableViews::makeLocalFilesTable(QWidget* parent) {
    TSTableView* view = makeTable(parent, QStringLiteral("DefaultBackupSetView"));
    view->horizontalHeader()->hide();
    // The view does not take over a delegate given to it; being its child is what gets the
    // delegate deleted.
    view->setItemDelegateForColumn(LocalFilesTableModel::kIconColumn, new GradientTableImageCell(view));
    view->setItemDelegateForColumn(LocalFilesTableModel::kFilenameColumn, new GradientTableTextCell(view));
    return view;
}

TSTableView* BackupSetTableViews::makeBackupSetTable(QWidget* parent) {
    TSTableView* view = makeTable(parent, QStringLiteral("BackupSetTable"));
    // The header is replaced before showBackupSet sets resize modes and widths, which would be
    // lost with the old one.
    view->setHorizontalHeader(new iTableColumnHeaderCell(QString(), view));
    QPalette colours = view->palette();
    colours.setColor(QPalette::Base, kBackupSetGround);
    colours.setColor(QPalette::AlternateBase, kBackupSetGround);
    colours.setColor(QPalette::Text, Qt::white);
    view->setPalette(colours);
    view->setItemDelegateForColumn(BackupSetTableModel::kIconColumn, new GradientTableImageCell(view));
    for (const int column : {BackupSetTableModel::kPathColumn, BackupSetTableModel::kSizeColumn,
                             BackupSetTableModel::kDateColumn})
        view->setItemDelegateForColumn(column, new GradientTableTextCell(view));
    addEmptyLabel(*view);
    return view;
}

void BackupSetTableViews::showLocalFiles(TSTableView& view, LocalFilesTableModel& model) {
    model.setIconSource(&TableIcons::forPlace);
    view.setModel(&model);
    view.setColumnWidth(LocalFilesTableModel::kIconColumn, 28);
    view.horizontalHeader()->setStretchLastSection(true);
}

void BackupSetTableViews::showBackupSet(TSTableView& view, BackupSetTableModel& model) {
    model.setIconSource(&TableIcons::forPath);
    view.setModel(&model);
    followEmptiness(view, model);
    QHeaderView* header = view.horizontalHeader();
    // The header has sections only once the model is set, so this must follow setModel. The path
    // takes what the other columns leave: of 600 pixels, 600 - 28 - 90 - 130 = 352.
    header->setSectionResizeMode(BackupSetTableModel::kPathColumn, QHeaderView::Stretch);
    view.setColumnWidth(BackupSetTableModel::kIconColumn, 28);
    view.setColumnWidth(BackupSetTableModel::kSizeColumn, 90);
    view.setColumnWidth(BackupSetTableModel::kDateColumn, 130);
}
