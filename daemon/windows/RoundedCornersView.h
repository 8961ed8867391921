#pragma once

#include <QWidget>

// The notice panel's background: a dark translucent rounded body with a white rim. Where no
// compositor blends the panel with the desktop, the body is drawn opaque.
class RoundedCornersView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 9;

    explicit RoundedCornersView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
