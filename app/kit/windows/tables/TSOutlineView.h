#pragma once

#include <QTreeView>

// The application's outline: a right click selects the clicked row alone and draws the change at
// once, before the context menu opens for it. The tree's first column, which holds the disclosure
// triangles and the check boxes indented by depth, grows to show them for the deepest row shown;
// it never narrows, so the width a user gave it is kept.
class TSOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit TSOutlineView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitTreeColumnSoon();
    void fitTreeColumn();

    QList<QMetaObject::Connection> mModelConnections;
    bool mFitPending = false;
};
