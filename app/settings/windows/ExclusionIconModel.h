#pragma once

#include <QFileIconProvider>
#include <QIdentityProxyModel>

// The exclusion outline with the icon of each path: the trash's own, the generic file image for
// files, missing paths and the device folder, the desktop's icon for other folders (the kind
// ExclusionEditorModel gives).
class ExclusionIconModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit ExclusionIconModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QFileIconProvider mIcons;
};
