#pragma once

#include "ApplicationPreferences.h"
#include "NorvaneScheduleItem.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

struct DaemonRunFields;
class DisplayController;
class NoticePanelView;

// The desktop notices the daemon shows the user: the notice of a run's outcome, the notices other
// areas hand it, and the dictionary each is shown from (the message with the account, its quota
// and the next job). The daemon's controller owns it; the run's fields tell it the run's outcome.
class DesktopNotices {
public:
    // What it asks of the daemon besides the run's fields.
    class Host {
    public:
        virtual ~Host() = default;
        virtual QVariantMap getQuotaDetails() const = 0;
        virtual std::optional<NorvaneScheduleItem> nextScheduledItem() const = 0;
        virtual bool isQuotaExceededforUser(const QString& user) const = 0;
        virtual bool isConsoleUserNameNIL() const = 0;
        virtual ApplicationPreferences::Settings applicationPreferences() const = 0;
        // The panel the notice is shown in; null without windows or a desktop session.
        virtual NoticePanelView* noticePanel() = 0;
    };

    DesktopNotices(Host& host, DaemonRunFields& run);
    ~DesktopNotices();

    QVariantMap notificationInfoForMessage(const QString& message) const;
    // Nothing is shown while nobody is at the console or a continuous run goes on.
    void showDesktopNotification(const QVariantMap& notice);
    // The notice of the scheduled run that ended with the message, where the job asks for one.
    void showRunNotice(const QString& message);
    // The notice dictionary of notificationInfoForMessage() from what it gathers: the quota
    // details (QuotaFile::Figures::details(), megabytes), the next job, the account of the job
    // that ended, and the time.
    static QVariantMap noticeDictionary(const QString& message, const QVariantMap& quota,
                                        const std::optional<NorvaneScheduleItem>& next,
                                        const QString& currentAccount, const QDateTime& now);

private:
    Host& mHost;
    DaemonRunFields& mRun;
    std::unique_ptr<DisplayController> mDisplay;
};
