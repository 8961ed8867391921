#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;
class QTextStream;
class QTreeView;
class QWidget;

// With NORVANE_SHOT_FOLDER set, a moment after each change of an outline (its rows, their check
// boxes, an expansion) the window is saved as "<name>.png", and the outline's visible rows as
// "<name>.txt", so that a test of the whole program can see what the outline shows and where:
// one line per row, tab-separated, with its depth, its check state (0 off, 1 mixed, 2 on), the
// centres of its check box, picture and name in the window's coordinates, and the name.
//
// A table shown beside the outline may be followed too: a change of it saves the shot as well,
// and each of its cells with a text follows the outline's rows as a line "table", its row, its
// column, its centre in the window's coordinates and its text.
class OutlineShot : public QObject {
    Q_OBJECT
public:
    OutlineShot(QWidget* window, QTreeView* outline, const QString& name, int checkColumn, int nameColumn);

    // Follows the outline's model; called whenever the outline is given one.
    void followModel(QAbstractItemModel* model);
    // Follows the table and the model it has now.
    void followTable(QAbstractItemView* table);

private:
    void follow(QAbstractItemModel* model);
    void save();
    void writeRows(QTextStream& out, const QModelIndex& parent, int depth) const;
    void writeTable(QTextStream& out) const;

    QWidget* mWindow;
    QTreeView* mOutline;
    QAbstractItemView* mTable = nullptr;
    QString mName;
    int mCheckColumn;
    int mNameColumn;
    QTimer mDelay;
};
