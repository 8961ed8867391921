#pragma once

#include "LocalFilesList.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>

#include <functional>

// The local files table of the main window: the volumes and places of LocalFilesList, each with
// its image and display name, and its full path as the name's tool tip (a Time Machine folder
// has none). A new list changes only the rows that came or went, so that the user's selection
// stays on its row.
class LocalFilesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kIconColumn, kFilenameColumn, kColumnCount };
    // A row's full path, in every column: the drops on the table restore into it.
    static constexpr int kPathRole = Qt::UserRole;
    // The named image of a row (LocalFilesList::imageNameFor), for tests and the icon source.
    static constexpr int kImageNameRole = Qt::UserRole + 1;
    // A row's icon: the named image when there is one, else the desktop's icon of the path.
    using IconSource = std::function<QIcon(const QString& path, const QString& imageName)>;

    explicit LocalFilesTableModel(QObject* parent = nullptr);

    static QString columnIdentifier(int column);
    void setIconSource(IconSource source);
    void setFiles(const QStringList& paths, const LocalFilesList::Places& places);
    const QStringList& files() const { return mPaths; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString imageName;
        QString displayName;
        mutable QIcon icon;
        mutable bool iconLoaded = false;
    };

    static Row rowFor(const QString& path, const LocalFilesList::Places& places);
    bool keepsOrder(const QStringList& paths) const;
    void removeGoneRows(const QStringList& paths);
    void insertNewRows(const QStringList& paths, const LocalFilesList::Places& places);
    QIcon iconOf(int row) const;

    QStringList mPaths;
    QList<Row> mRows;
    IconSource mIcons;
};
