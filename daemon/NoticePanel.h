#pragma once

#include "NoticeContent.h"

#include <QWidget>

// The small frameless window the daemon shows at the top right of the screen when a scheduled
// job ends: the outcome, the account, its quota use and when the next backup starts. It only
// shows what it is given and reports its buttons; NoticePanelDisplay decides where it goes and
// for how long. It deletes itself when closed.
class NoticePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 428;
    static constexpr int panelHeight = 264;

    explicit NoticePanel(const NoticeContent& content, QWidget* parent = nullptr);

signals:
    void upgradeClicked();
    void viewLogsClicked();
    void closeClicked();

private:
    QWidget* buildTexts(const NoticeContent& content);
    QWidget* buildButtons();
};
