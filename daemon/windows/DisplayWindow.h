#pragma once

#include <QWidget>

class ImageButton;
class NoticeModel;
class ProgressView;
class QLabel;
class RoundedCornersView;

// The notice panel: a frameless, dark, rounded window that stays above the others without
// taking the keyboard, showing a notice as its model lays it out. It only shows and reports its
// buttons; NoticePanelDisplay decides where it goes and for how long. It deletes itself when
// closed.
class DisplayWindow : public QWidget {
    Q_OBJECT
public:
    explicit DisplayWindow(const NoticeModel& model, QWidget* parent = nullptr);

    RoundedCornersView* contentView() const { return mContent; }
    ProgressView* progressView() const { return mProgress; }
    // Null unless the notice offers the upgrade.
    ImageButton* upgradeButton() const { return mUpgrade; }

    // Plays the notice's sound and brings the panel to the front without activating it.
    void showMessage();

signals:
    void closeNotificationWindow();
    void viewLogs();
    void upgradeAccount();

private:
    QLabel* addField(const QString& name, const QString& text, const QRect& frame, bool wraps);
    ImageButton* addButton(const QString& name, const QString& image, const QRect& frame);

    RoundedCornersView* mContent;
    ProgressView* mProgress;
    ImageButton* mUpgrade = nullptr;
};
