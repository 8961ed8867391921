#pragma once

#include <QImage>
#include <QWidget>

// A window with a textured background assembled from the polished image set: corner and edge
// strips round a body in the colour of the top strip's first pixel; the flat set is lighter
// and has side edges. The background is rebuilt to the window's size whenever it changes. The
// window is never smaller than 150 points either way. A left press or release anywhere in it
// first asks its owner to close an info window (closeInfoWindow).
//
// Two system versions of the original platform had their own backgrounds; the rule stays, and
// on every Linux version it gives the assembled image.
class TSPolishedWindow : public QWidget {
    Q_OBJECT
public:
    enum class Background { Sized, TopMiddlePattern, System };
    static constexpr int minimumSide = 150;

    explicit TSPolishedWindow(bool flat = false, QWidget* parent = nullptr);

    bool flat() const { return mFlat; }
    void setFlat(bool flat);
    // The smallest size, raised to 150 in both directions.
    void setMinSize(const QSize& size);

    static Background backgroundForVersion(const QString& version);
    // The background image of a window of that size.
    static QImage sizedPolishedBackground(const QSize& size, bool flat);

signals:
    void closeInfoWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void windowDidResize();

    bool mFlat;
    Background mBackgroundKind;
    QImage mBackground;
};
