#pragma once

#include <QLabel>

// The main window's schedule strip: the "nve_schedule_label" image scaled to the strip, with one
// line of text on it (TSScrollinTextView, centred, bold 11 points, dark grey). A click anywhere on
// it, the text included, asks for the schedule to be edited.
class TSScrollingMessageView : public QLabel {
    Q_OBJECT
public:
    explicit TSScrollingMessageView(QWidget* parent = nullptr);

    // The text is replaced only when it changes: the strip is told the same line every few seconds.
    void setMessage(const QString& message);
    // The text view on the image; none before the first message.
    QLabel* scrollingTextview() const { return mScrollingTextview; }

signals:
    void scheduleBackup();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect textFrame() const;

    QLabel* mScrollingTextview = nullptr;
};
