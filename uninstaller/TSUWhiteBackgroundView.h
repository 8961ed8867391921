#pragma once

#include <QFrame>

// A white box of the wizard's pages with a one-pixel grey frame around it.
class TSUWhiteBackgroundView : public QFrame {
public:
    explicit TSUWhiteBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
