/*
 * Keeps what the controller asks of the daemon's windows as plain values a test can read. Single
 * values hold the latest call, counters tell how often a call came, and alerts and questions pile
 * up in call order; nothing is drawn and no one is asked.
 */
#include "RecordingWindows.h"

#include "EventWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

const ProgressWindowState&
RecordingProgressWindow::renderedAfterTurn(const NorvaneDaemonController& controller) {
    // Posted events go first, so that a request still waiting in the queue can mark a render as
    // due before the wait looks at that mark.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(EventWait::until([&controller] { return !controller.isProgressRenderDue(); }))
        << "the progress window's render stayed due";
    return rendered;
}

void RecordingProgressWindow::render(const ProgressWindowState& state) {
    rendered = state;
    ++renders;
}

void RecordingProgressWindow::present() {
    shown = true;
    ++presents;
}

void RecordingProgressWindow::dismiss() {
    shown = false;
    ++dismissals;
}

void RecordingFailureNotice::showNotice(const QString& title, const QString& mainText,
                                        const QString& assistanceText) {
    noticeShown = true;
    this->title = title;
    this->mainText = mainText;
    this->assistanceText = assistanceText;
}

void RecordingFailureNotice::showReportForm(const QString& userName, const QString& subject,
                                            const QString& nameLabel) {
    formShown = true;
    // A new form each time, so whatever a test typed into an earlier one is gone.
    form = ErrorReport::Form{userName, {}, {}, {}, subject, {}};
    this->nameLabel = nameLabel;
}

void RecordingFailureNotice::alert(const QString&, const QString& text) {
    alerts.append(text);
}

std::optional<bool> RecordingWindows::confirm(const QString&, const QString&, const QString& question) {
    questions.append(question);
    return answer;
}
