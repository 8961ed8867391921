#pragma once

#include <QWidget>

// The notice panel's used-quota bar: a small shaded bar, darkened right of the used share, with
// the share written in its middle ("75 %").
class ProgressView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressView(QWidget* parent = nullptr);

    int progressValue() const { return mProgressValue; }
    // Held to 0..100.
    void setProgressValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mProgressValue = 0;
};
