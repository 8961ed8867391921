#include "DisplayController.h"

#include "TSLocalizedString.h"

#include <QApplication>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>

namespace {

const char* const subtitleKeys[] = {"Subtitle1", "Subtitle2", "Subtitle3"};

// The whole number the text starts with after blanks (" 25" is 25, "25.7" is 25), within 0..100;
// 0 when it starts with none.
int quotaPercent(const QString& text) {
    static const QRegularExpression leadingInteger(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingInteger.match(text);
    if (!match.hasMatch())
        return 0;
    return int(qBound(0LL, match.captured(1).toLongLong(), 100LL));
}

} // namespace

DisplayController::DisplayController(QObject* parent)
    : DisplayController(&DesktopNotifications::notify, parent) {}

DisplayController::DisplayController(Notifier notifier, QObject* parent)
    : QObject(parent), mNotifier(std::move(notifier)) {
    mCloseTimer.setSingleShot(true);
    mCloseTimer.setInterval(closeAfterMs);
    connect(&mCloseTimer, &QTimer::timeout, this, &DisplayController::closePanel);
}

DisplayController::~DisplayController() {
    delete mPanel.data();
}

void DisplayController::displayMessage(const QVariantMap& notice) {
    closePanel();
    const NoticePanel::Content content = contentOf(notice);
    const uint id = mNotifier(desktopNoticeOf(content, mNotificationId));
    if (id != 0)
        mNotificationId = id;
    if (canShowWindows())
        showPanel(content);
}

void DisplayController::showPanel(const NoticePanel::Content& content) {
    mPanel = new NoticePanel(content);
    connect(mPanel, &NoticePanel::upgradeClicked, this, &DisplayController::upgradeAccount);
    connect(mPanel, &NoticePanel::viewLogsClicked, this, &DisplayController::didClickViewLogs);
    connect(mPanel, &NoticePanel::closeClicked, this, &DisplayController::closePanel);
    mPanel->move(panelPosition(QGuiApplication::primaryScreen()->availableGeometry()));
    mPanel->show();
    mCloseTimer.start();
}

void DisplayController::closePanel() {
    mCloseTimer.stop();
    if (mPanel)
        mPanel->close();
    mPanel = nullptr;
}

void DisplayController::didClickViewLogs() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(TSLocalizedString("SessionLogsFolderPath")));
}

NoticePanel::Content DisplayController::contentOf(const QVariantMap& notice) {
    NoticePanel::Content content;
    content.title = notice.value("Title").toString();
    content.message = notice.value("Message").toString();
    for (const char* key : subtitleKeys)
        if (notice.contains(key))
            content.subtitles.append(notice.value(key).toString());
    content.usedQuota = quotaPercent(notice.value("UsedQuota").toString());
    return content;
}

QPoint DisplayController::panelPosition(const QRect& available) {
    return {available.x() + available.width() - panelLeftOfRightEdge,
            available.y() + panelBottomBelowTop - NoticePanel::panelHeight};
}

DesktopNotifications::Notice DisplayController::desktopNoticeOf(const NoticePanel::Content& content,
                                                                uint replacesId) {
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

// Widgets need a QApplication, and a screen to be placed on: a daemon started before the
// user's display, or without one, has neither.
bool DisplayController::canShowWindows() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::primaryScreen() != nullptr;
}
