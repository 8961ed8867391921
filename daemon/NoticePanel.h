#pragma once

#include <QStringList>
#include <QWidget>

// The small frameless window the daemon shows at the top right of the screen when a scheduled
// job ends: the outcome, the account, its quota use and when the next backup starts. It only
// shows what it is given and reports its buttons; DisplayController decides what it shows,
// where, and for how long. It deletes itself when closed.
class NoticePanel : public QWidget {
    Q_OBJECT
public:
    // What the panel shows, already taken out of the notice dictionary.
    struct Content {
        QString title;
        QString message;
        // The sub-lines present in the notice, in order.
        QStringList subtitles;
        // Share of the account's quota in use, 0 to 100.
        int usedQuota = 0;
    };

    static constexpr int panelWidth = 428;
    static constexpr int panelHeight = 264;

    explicit NoticePanel(const Content& content, QWidget* parent = nullptr);

signals:
    void upgradeClicked();
    void viewLogsClicked();
    void closeClicked();

private:
    QWidget* buildTexts(const Content& content);
    QWidget* buildButtons();
};
