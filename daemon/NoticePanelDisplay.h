#pragma once

#include "NoticePanel.h"
#include "NoticePanelView.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

// The notice panel on the primary screen: one at a time at the top right, each notice replacing
// the one before, closed by itself after two minutes. Its View Logs button opens the folder of
// the session logs in the user's file manager; its Upgrade button is reported.
class NoticePanelDisplay : public QObject, public NoticePanelView {
    Q_OBJECT
public:
    static constexpr int panelLeftOfRightEdge = 448;
    static constexpr int panelBottomBelowTop = 304;

    explicit NoticePanelDisplay(QObject* parent = nullptr);
    ~NoticePanelDisplay() override;

    void showNotice(const NoticeContent& content) override;

    // The panel on screen; null when none is.
    NoticePanel* panel() const { return mPanel.data(); }
    const QTimer& closeTimer() const { return mCloseTimer; }

    // Where the panel's top-left corner goes on a screen with the given available area: its
    // bottom-left corner lies panelLeftOfRightEdge left of the right edge and
    // panelBottomBelowTop below the top.
    static QPoint panelPosition(const QRect& available);

signals:
    // The user asked to upgrade the account from the panel.
    void upgradeAccount();

public slots:
    void didClickViewLogs();
    void closePanel();

private:
    QPointer<NoticePanel> mPanel;
    QTimer mCloseTimer;
};
