#pragma once

#include <QObject>
#include <QTimer>

class QAbstractItemModel;
class QModelIndex;
class QTextStream;
class QTreeView;
class QWidget;

// With NORVANE_SHOT_FOLDER set, a moment after each change of the remote outline (its rows, their
// check boxes, an expansion) the window is saved as "remote-outline.png", and its visible rows as
// "remote-outline.txt", so that a test of the whole program can see what the outline shows and
// where: one line per row, tab-separated, with its depth, its check state (0 off, 1 mixed, 2 on),
// the centres of its check box, picture and name in the window's coordinates, and the name.
class RemoteOutlineShot : public QObject {
    Q_OBJECT
public:
    RemoteOutlineShot(QWidget* window, QTreeView* outline);

    // Follows the outline's model; called whenever the outline is given one.
    void followModel(QAbstractItemModel* model);

private:
    void save();
    void writeRows(QTextStream& out, const QModelIndex& parent, int depth) const;

    QWidget* mWindow;
    QTreeView* mOutline;
    QTimer mDelay;
};
