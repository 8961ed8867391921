#pragma once

#include <QRect>
#include <QWidget>

class BarFrame;

// The flat window: a frameless window whose frame BarFrame paints, with a unified title bar
// and optional bottom and middle bars. Made for a content rectangle, it is 25 points taller.
class BarWindow : public QWidget {
    Q_OBJECT
public:
    explicit BarWindow(const QRect& contentRect, QWidget* parent = nullptr);

    BarFrame* frameView() const { return mFrame; }
    QWidget* contentView() const;
    // Takes the view and lays it into the content rectangle.
    void setContentView(QWidget* view);
    void setResizable(bool resizable);

    qreal titleBarHeight() const;
    void setTitleBarHeight(qreal height);
    qreal bottomBarHeight() const;
    void setBottomBarHeight(qreal height);
    qreal midBarHeight() const;
    qreal midBarOriginY() const;
    void setMidBarHeight(qreal height, qreal originY);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BarFrame* mFrame;
};
