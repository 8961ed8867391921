/*
 * Turns a notice dictionary into one NoticeContent and feeds both outlets from it: the notifier
 * first, then the panel if there is one. The id the notifier answers is kept between calls, so
 * that the next notification replaces the last.
 */
#include "DisplayController.h"

#include "NoticePanelView.h"
#include "TSLocalizedString.h"

#include <QRegularExpression>

namespace {

const char* const subtitleKeys[] = {"Subtitle1", "Subtitle2", "Subtitle3"};

// The whole number the text starts with after blanks (" 25" is 25, "25.7" is 25), within 0..100;
// 0 when it starts with none.
int quotaPercent(const QString& text) {
    static const QRegularExpression leadingInteger(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingInteger.match(text);
    if (!match.hasMatch())
        return 0;
    // Clamps after parsing: "-5" gives 0 and "130" gives 100. Digits too long for 64 bits convert
    // to 0.
    return int(qBound(0LL, match.captured(1).toLongLong(), 100LL));
}

} // namespace

DisplayController::DisplayController() : DisplayController(&DesktopNotifications::notify) {}

DisplayController::DisplayController(Notifier notifier) : mNotifier(std::move(notifier)) {}

void DisplayController::displayMessage(const QVariantMap& notice, NoticePanelView* panel) {
    const NoticeContent content = contentOf(notice);
    const uint id = mNotifier(desktopNoticeOf(content, mNotificationId));
    // A failed send answers 0; keeping the earlier id lets a later notice still replace the one
    // last shown.
    if (id != 0)
        mNotificationId = id;
    if (panel)
        panel->showNotice(content);
}

NoticeContent DisplayController::contentOf(const QVariantMap& notice) {
    NoticeContent content;
    content.title = notice.value("Title").toString();
    content.message = notice.value("Message").toString();
    // A key that is present but empty still adds a subtitle; desktopNoticeOf() drops it, while the
    // panel receives it.
    for (const char* key : subtitleKeys)
        if (notice.contains(key))
            content.subtitles.append(notice.value(key).toString());
    content.usedQuota = quotaPercent(notice.value("UsedQuota").toString());
    return content;
}

DesktopNotifications::Notice DisplayController::desktopNoticeOf(const NoticeContent& content,
                                                                uint replacesId) {
    // The message is the first body line even when empty; with subtitles "A", "" and "B" the body
    // is message, A, B.
    QStringList lines{content.message};
    for (const QString& subtitle : content.subtitles)
        if (!subtitle.isEmpty())
            lines.append(subtitle);
    DesktopNotifications::Notice notice;
    notice.appName = TSLocalizedString("ApplicationName");
    notice.summary = content.title;
    notice.body = lines.join('\n');
    notice.expireTimeout = closeAfterMs;
    notice.replacesId = replacesId;
    return notice;
}
