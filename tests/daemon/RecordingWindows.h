#pragma once

#include "DaemonWindows.h"
#include "FailureNoticeView.h"
#include "NorvaneDaemonController.h"
#include "NoticeContent.h"
#include "NoticePanelView.h"
#include "ProgressWindowState.h"
#include "ProgressWindowView.h"

#include <QList>

// The daemon's windows as a test sees them: each records what the controller asked of it, and
// the form holds what the test typed. A controller given these decides as with real windows.
class RecordingProgressWindow : public ProgressWindowView {
public:
    void render(const ProgressWindowState& state) override;
    void present() override;
    void dismiss() override;
    bool isShown() const override { return shown; }
    // What the window shows once the controller has rendered the state its requests left, which
    // it does no more often than a person can read.
    const ProgressWindowState& renderedAfterTurn(const NorvaneDaemonController& controller);

    bool shown = false;
    ProgressWindowState rendered;
    int renders = 0;
    int presents = 0;
    int dismissals = 0;
};

class RecordingFailureNotice : public FailureNoticeView {
public:
    void showNotice(const QString& title, const QString& mainText, const QString& assistanceText) override;
    void closeNotice() override { noticeShown = false; }
    void showReportForm(const QString& userName, const QString& subject, const QString& nameLabel) override;
    ErrorReport::Form reportForm() const override { return form; }
    void setReportSending(bool sending) override { this->sending = sending; }
    void closeReportForm() override { formShown = false; }
    void alert(const QString& title, const QString& text) override;

    bool noticeShown = false;
    QString title;
    QString mainText;
    QString assistanceText;
    bool formShown = false;
    QString nameLabel;
    ErrorReport::Form form;
    bool sending = false;
    QStringList alerts;
};

class RecordingNoticePanel : public NoticePanelView {
public:
    void showNotice(const NoticeContent& content) override { shown.append(content); }

    QList<NoticeContent> shown;
};

class RecordingWindows : public DaemonWindows {
public:
    ProgressWindowView* progressWindow() override { return &progress; }
    FailureNoticeView* failureNotice() override { return &failure; }
    NoticePanelView* noticePanel() override { return &notices; }
    void showSessionLogs(const QString& folder) override { sessionLogFolders.append(folder); }
    void setGlobalTitle(const QString& title) override { globalTitles.append(title); }
    std::optional<bool> confirm(const QString& title, const QString& text, const QString& question) override;

    RecordingProgressWindow progress;
    RecordingFailureNotice failure;
    RecordingNoticePanel notices;
    QStringList sessionLogFolders;
    QStringList globalTitles;
    // The user's answer to a question; none as without a screen.
    std::optional<bool> answer;
    QStringList questions;
};
