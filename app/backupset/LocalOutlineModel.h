#pragma once

#include "BackupSetModel.h"
#include "OpenRows.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QSet>
#include <QThreadPool>
#include <QVariantMap>

#include <functional>

// The local outline of the main window: the rows of the selected place with their tick boxes,
// sizes and dates. It only shows the BackupSetModel's tree: a click in a box is handed to that
// model, and every row whose state may have changed is told to the view afterwards. A folder is
// listed on a worker when its row is expanded; the listing reaches the tree by a queued call, and
// one for a tree that was rebuilt meanwhile is dropped.
class LocalOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { kNameColumn, kSizeColumn, kModifiedColumn, kColumnCount };
    static constexpr int kPathRole = Qt::UserRole;
    // The icon of a path (the desktop's, or a named image); none in tests.
    using IconSource = std::function<QIcon(const QString& path)>;

    explicit LocalOutlineModel(BackupSetModel& set, QObject* parent = nullptr);
    ~LocalOutlineModel() override;

    void setIconSource(IconSource source) { mIcons = std::move(source); }
    // The user's exclusions: an excluded path and what lies inside it are drawn in the
    // excluded colour.
    void setExclusions(const QVariantMap& userExclusions);
    // The tree is thrown away and built again for the place (also to show new files); the rows
    // that were open are listed again and asked to open (expandRequested) as their listings come.
    void showPlace(const QString& place);
    // The view opened or closed a row.
    void setExpanded(const QModelIndex& index, bool expanded);
    QStringList expandedPaths() const;
    QString place() const { return mPlace; }
    TreeNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfPath(const QString& path) const;
    // Waits until every listing started so far has reached the tree (tests and benches).
    void waitForListings();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A tick changed the set: it is to be saved.
    void backupSetEdited();
    // A Time Machine folder was ticked.
    void timeMachineNoticeDue();
    // A row that was open before the tree was built again has its rows again: the view opens it.
    void expandRequested(const QModelIndex& index);

private:
    void listed(quint64 generation, const QString& path, const QList<TreeNode::Ptr>& children);
    void statesChanged(TreeNode* node);
    void reopenRows(const QModelIndex& parent);
    QModelIndex indexOfNode(TreeNode* node, int column = kNameColumn) const;
    QVariant nameData(TreeNode* node, int role) const;
    QString sizeText(TreeNode* node) const;

    BackupSetModel& mSet;
    QString mPlace;
    QVariantMap mExclusions;
    IconSource mIcons;
    // Folders asked for and folders listed, by path, for the tree of this generation.
    QSet<QString> mPending;
    QSet<QString> mListed;
    // Open rows by path, kept across a rebuild of the tree.
    OpenRows mExpanded;
    quint64 mGeneration = 0;
    QThreadPool mWorkers;
};
