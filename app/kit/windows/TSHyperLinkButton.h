#pragma once

#include <QPushButton>

// A button drawn as a link (the login window's links): a pointing hand over it, and a light rounded
// frame while the mouse is inside. It follows the mouse only while it sits in a window and its
// tracking is on; taken out of its window it stops, and its frame goes.
class TSHyperLinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit TSHyperLinkButton(const QString& title, QWidget* parent = nullptr);

    bool isMouseInside() const { return mIsMouseInside; }
    bool isTrackingMouse() const { return mIsTracking; }
    // Switches the following of the mouse off (and on again).
    void setDoesNotTrackMouseInside(bool doesNot);

    static constexpr qreal kFrameRadius = 11.0;

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void resetTracking();
    void setMouseInside(bool inside);

    bool mDoesNotTrackMouseInside = false;
    bool mIsTracking = false;
    bool mIsMouseInside = false;
};
