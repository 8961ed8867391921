/*
 * Passes the source model through unchanged, except that the path column's decoration is chosen
 * here from the kind found under IconKindRole.
 */
#include "ExclusionIconModel.h"

#include "ExclusionEditorModel.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

ExclusionIconModel::ExclusionIconModel(QObject* parent) : QIdentityProxyModel(parent) {}

QVariant ExclusionIconModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DecorationRole || index.column() != ExclusionEditorModel::PathColumn)
        return QIdentityProxyModel::data(index, role);
    using Kind = ExclusionEditorModel::IconKind;
    switch (Kind(QIdentityProxyModel::data(index, ExclusionEditorModel::IconKindRole).toInt())) {
    case Kind::Trash:
        // The style's icon is used when the theme has no "user-trash".
        return QIcon::fromTheme(QStringLiteral("user-trash"),
                                QApplication::style()->standardIcon(QStyle::SP_TrashIcon));
    case Kind::DefaultFile:
        return mIcons.icon(QFileIconProvider::File);
    case Kind::Workspace:
        // The display text is taken as the file's path.
        return mIcons.icon(QFileInfo(QIdentityProxyModel::data(index, Qt::DisplayRole).toString()));
    case Kind::None:
        break;
    }
    // Kind::None, or a number outside the enum, gives no icon.
    return {};
}
