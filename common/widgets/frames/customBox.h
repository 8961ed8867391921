#pragma once

#include <QWidget>

// A box drawn as a plain grey bar: the notice panel's separator line.
class customBox : public QWidget {
    Q_OBJECT
public:
    explicit customBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
