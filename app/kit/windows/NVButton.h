#pragma once

#include <QAbstractButton>

// An invisible click area: it draws nothing, so whatever lies behind it shows, yet it takes the
// clicks and toggles like a check button.
class NVButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NVButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
