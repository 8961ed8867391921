#pragma once

#include <QAbstractButton>
#include <QImage>

// A button that shows only its image, without border or focus ring (the panels' close, view-log
// and upgrade buttons); darker while pressed.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(const QImage& image, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage mImage;
    QImage mPressedImage;
};
