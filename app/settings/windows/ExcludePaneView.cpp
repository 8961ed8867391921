/*
 * Builds the Exclude pane over two models that are held by reference and must outlive it. The
 * outline shows mModel through the mIcons proxy, so indexes from the outline have to be mapped to
 * the source before mModel can use them. Edits go straight to the models, and their signals bring
 * the select-all image, the token text and the expanded groups up to date.
 */
#include "ExcludePaneView.h"

#include "ExclusionEditorModel.h"
#include "ExclusionIconModel.h"
#include "ExclusionPathDialog.h"
#include "PartialPatternModel.h"
#include "iTableColumnHeaderCell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

ExcludePaneView::ExcludePaneView(ExclusionEditorModel& outline, PartialPatternModel& patterns,
                                 QWidget* parent)
    : QWidget(parent), mModel(outline), mPatterns(patterns), mIcons(new ExclusionIconModel(this)),
      mOutline(new QTreeView(this)), mAdd(new QPushButton(QStringLiteral("+"), this)),
      mRemove(new QPushButton(QStringLiteral("-"), this)), mSelectAll(new QToolButton(this)),
      mHiddenFiles(new QCheckBox(QStringLiteral("Exclude hidden files"), this)), mTokens(new QLineEdit(this)),
      mPatternTable(new QTableView(this)) {
    setObjectName(QStringLiteral("ExcludePane"));
    mIcons->setSourceModel(&mModel);
    mOutline->setObjectName(QStringLiteral("ExclusionOutline"));
    // setModel() creates the outline's selection model, so it must come before the connection to
    // currentChanged below; a later setModel() would leave that connection on the old one.
    mOutline->setModel(mIcons);
    mOutline->setIconSize(QSize(16, 16));
    mOutline->header()->setStretchLastSection(true);
    mOutline->setColumnWidth(ExclusionEditorModel::StateColumn, 60);
    mSelectAll->setObjectName(QStringLiteral("SelectAll"));
    mHiddenFiles->setObjectName(QStringLiteral("enableExcludeHiddenFiles"));
    mTokens->setObjectName(QStringLiteral("PartialTokens"));
    mTokens->setPlaceholderText(QStringLiteral("*.tmp, cache"));
    mPatternTable->setObjectName(QStringLiteral("PartialPatterns"));
    // Set before the stretch setting, which would otherwise go to the header replaced here.
    mPatternTable->setHorizontalHeader(
        new iTableColumnHeaderCell(iTableColumnHeaderCell::kPartialNameTitle, mPatternTable));
    mPatternTable->setModel(&mPatterns);
    mPatternTable->horizontalHeader()->setStretchLastSection(true);
    // Nothing is current yet; currentChanged decides from here on.
    mRemove->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mOutline, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mAdd);
    buttons->addWidget(mRemove);
    buttons->addWidget(mSelectAll);
    buttons->addStretch();
    buttons->addWidget(mHiddenFiles);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("Leave out files whose names match:"), this));
    layout->addWidget(mTokens);
    layout->addWidget(mPatternTable, 1);

    connect(&mModel, &ExclusionEditorModel::selectAllImageChanged, this,
            &ExcludePaneView::showSelectAllImage);
    // A reset collapses the tree. mIcons connected to this signal in setSourceModel() above, so
    // the proxy and the view are reset before the groups are expanded.
    connect(&mModel, &QAbstractItemModel::modelReset, this, &ExcludePaneView::expandAll);
    connect(mSelectAll, &QToolButton::clicked, &mModel, &ExclusionEditorModel::selectDeselectAll);
    connect(mAdd, &QPushButton::clicked, this, &ExcludePaneView::addFiles);
    connect(mOutline->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                mRemove->setEnabled(mModel.canRemove(mIcons->mapToSource(current)));
            });
    connect(mRemove, &QPushButton::clicked, this,
            [this] { mModel.removePath(mIcons->mapToSource(mOutline->currentIndex())); });
    // textEdited comes from typing only, so the setText() calls below do not feed back into the
    // model.
    connect(mTokens, &QLineEdit::textEdited, &mPatterns, &PartialPatternModel::setTokenText);
    connect(&mPatterns, &PartialPatternModel::tokenTextChanged, mTokens, &QLineEdit::setText);
    connect(&mPatterns, &QAbstractItemModel::modelReset, this, [this] {
        // setText() moves the cursor to the end and clears the undo history, so equal text is left
        // alone.
        if (mTokens->text() != mPatterns.tokenText())
            mTokens->setText(mPatterns.tokenText());
    });
    // The signals tell only of later changes, so the present state is fetched once.
    mTokens->setText(mPatterns.tokenText());
    showSelectAllImage(mModel.selectAllImage());
    expandAll();
}

void ExcludePaneView::expandAll() {
    mOutline->expandAll();
}

// The three images of the select-all button; the name stays on the button for a look at it.
void ExcludePaneView::showSelectAllImage(const QString& image) {
    mSelectAll->setProperty("imageName", image);
    mSelectAll->setToolTip(image);
    // Any other name gets the third sign.
    mSelectAll->setText(image == QLatin1String("norvane_Select")     ? QStringLiteral("\u2611")
                        : image == QLatin1String("norvane_Deselect") ? QStringLiteral("\u2610")
                                                                     : QStringLiteral("\u229f"));
}

void ExcludePaneView::addFiles() {
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    auto* dialog = new ExclusionPathDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ExclusionPathDialog::pathsChosen, &mModel, &ExclusionEditorModel::addPaths);
    dialog->open();
}
