#pragma once

#include <QImage>
#include <QWidget>

// The heading of a collapsible area: its background image stretched over it, opaque, under
// what it holds. A double click asks for the area to be toggled; other clicks are handled as any
// widget handles them.
class TSHeadingView : public QWidget {
    Q_OBJECT
public:
    explicit TSHeadingView(QWidget* parent = nullptr);

    void setBackgroundImage(const QImage& image);
    const QImage& backgroundImage() const { return mImage; }

signals:
    void toggleRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage mImage;
};
