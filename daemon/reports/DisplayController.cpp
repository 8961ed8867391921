/*
 * Shows a notice dictionary as a desktop notification and on the notice panel. displayMessage()
 * has contentOf() read the dictionary once, then feeds both places from that content, the
 * notification first so that a missing or failing panel cannot hold it back. The id of the last
 * notification is kept between calls so that the next one replaces it.
 */
#include "DisplayController.h"

#include "NoticeModel.h"
#include "NoticePanelView.h"
#include "TSLocalizedString.h"
#include "TraceSink.h"

#include <QRegularExpression>

namespace {

constexpr int panelRightMargin = 20;
constexpr int panelTopMargin = 40;

// The whole number the text starts with after blanks (" 25" is 25, "25.7" is 25), within 0..100;
// 0 when it starts with none.
int quotaPercent(const QString& text) {
    static const QRegularExpression leadingInteger(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingInteger.match(text);
    if (!match.hasMatch())
        return 0;
    bool fits = false;
    const qlonglong value = match.captured(1).toLongLong(&fits);
    // Too many digits for any integer is still a share below none or above all.
    if (!fits)
        return match.captured(1).startsWith('-') ? 0 : 100;
    // "250" gives 100 and "-5" gives 0.
    return int(qBound(0LL, value, 100LL));
}

} // namespace

DisplayController::DisplayController() : DisplayController(&DesktopNotifications::notify) {}

// Takes any function as the sender, so the notices can be followed without a notification server.
DisplayController::DisplayController(Notifier notifier) : mNotifier(std::move(notifier)) {}

void DisplayController::displayMessage(const QVariantMap& notice, NoticePanelView* panel) {
    const NoticeContent content = contentOf(notice);
    const uint id = mNotifier(desktopNoticeOf(content, mNotificationId));
    // An id of 0 means that nothing was delivered; the old id is kept so that a later notice still
    // replaces the last one that got through.
    if (id != 0)
        mNotificationId = id;
    if (!panel) {
        TraceSink::trace("Notice without a screen: " + content.title + " | " + content.message);
        return;
    }
    try {
        panel->showNotice(content);
    } catch (const std::exception& failure) {
        TraceSink::trace("The notice panel could not be shown: " + QString::fromLocal8Bit(failure.what()));
    }
}

NoticeContent DisplayController::contentOf(const QVariantMap& notice) {
    NoticeContent content;
    content.title = notice.value("Title").toString();
    content.message = notice.value("Message").toString();
    content.subtitles = {notice.value("Subtitle1").toString(), notice.value("Subtitle2").toString()};
    if (notice.contains("Subtitle3"))
        content.subtitles.append(notice.value("Subtitle3").toString());
    // A missing "UsedQuota" reads as empty text and gives 0.
    content.usedQuota = quotaPercent(notice.value("UsedQuota").toString());
    return content;
}

DesktopNotifications::Notice DisplayController::desktopNoticeOf(const NoticeContent& content,
                                                                uint replacesId) {
    QStringList lines{content.message};
    // Empty sub-lines are left out so that the body has no blank lines, for instance when no next
    // job is announced.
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

QPoint DisplayController::panelPosition(const QRect& available) {
    // The area's own origin is added because it need not be 0. With an area starting at 0, 25 and
    // 1920 wide, the panel's right edge lies at 1900 and its top at 65.
    return {available.x() + available.width() - NoticeModel::panelWidth - panelRightMargin,
            available.y() + panelTopMargin};
}
