#pragma once

#include "DisplayWindow.h"
#include "NoticePanelView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

// The notice panel on the primary screen: one at a time at the top right, each notice replacing
// the one before, closed by itself after two minutes. Its View Log and Upgrade buttons are
// reported.
class NoticePanelDisplay : public QObject, public NoticePanelView {
    Q_OBJECT
public:
    explicit NoticePanelDisplay(QObject* parent = nullptr);
    ~NoticePanelDisplay() override;

    void showNotice(const NoticeContent& content) override;

    // The panel on screen; null when none is.
    DisplayWindow* panel() const { return mPanel.data(); }
    const QTimer& closeTimer() const { return mCloseTimer; }

signals:
    // The user asked to upgrade the account from the panel.
    void upgradeAccount();
    // The user asked for the list of session logs.
    void viewLogsRequested();

public slots:
    void didClickViewLogs();
    void closePanel();

private:
    QPointer<DisplayWindow> mPanel;
    QTimer mCloseTimer;
};
