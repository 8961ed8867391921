#pragma once

#include "SourceListNode.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariantMap>

#include <memory>

struct PreferenceValues;

// The outline of the Exclude pane: group "Default" with every path of the default exclusion list
// and group "User selection" with the paths the user added, each with its check box, in two
// columns ("State" and "Path"). A tree view binds it; the pane's buttons call its operations; it
// reads and writes the account's three exclusion dictionaries in PreferenceValues.
//
// The pseudo file systems that every run leaves out show checked and cannot be unchecked; every
// other default is the user's to switch off. The "Path" column refuses edits.
class ExclusionEditorModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { StateColumn = 0, PathColumn = 1 };
    enum class IconKind { None, Trash, DefaultFile, Workspace };
    // The kind of icon a path shows, for the view to draw.
    static constexpr int IconKindRole = Qt::UserRole + 1;
    static inline const QString kDefaultGroup = QStringLiteral("Default");
    static inline const QString kUserGroup = QStringLiteral("User selection");

    ExclusionEditorModel(const QStringList& defaultList, const QStringList& forced,
                         QObject* parent = nullptr);

    void load(const QVariantMap& defaultExclusion, const QVariantMap& userExclusion);
    QVariantMap defaultExclusion() const;
    QVariantMap userExclusion() const;

    // "norvane_Select" when every item is on, "norvane_Deselect" when none is, "norvane_Mixed".
    QString selectAllImage() const;
    // Every item off when all are on, else every item on.
    void selectDeselectAll();
    void addPaths(const QStringList& paths);
    // Only the user's items can be removed.
    bool canRemove(const QModelIndex& index) const;
    void removePath(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void selectAllImageChanged(const QString& image);

private:
    SourceListNode* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(SourceListNode* node, int column) const;
    QVariantMap groupDictionary(const QString& group) const;
    IconKind iconKindOf(const QString& path) const;
    void stateChanged();

    QStringList mDefaultList;
    QStringList mForced;
    SourceListNode mRoot;
};
