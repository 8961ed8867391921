#pragma once

#include <QColor>
#include <QWidget>

// The light blue-grey ground of the application's windows.
class TSBackgroundView : public QWidget {
    Q_OBJECT
public:
    static QColor color() { return QColor(221, 226, 234); }

    explicit TSBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
