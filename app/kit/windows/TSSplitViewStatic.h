#pragma once

#include <QSplitter>

// A split view with no visible divider, for panes that are laid out but not moved by the user.
class TSSplitViewStatic : public QSplitter {
    Q_OBJECT
public:
    explicit TSSplitViewStatic(Qt::Orientation orientation, QWidget* parent = nullptr);
};
