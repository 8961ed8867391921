#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// One application per user: the running application owns the configured bus name
// (ApplicationBusName) and answers the commands of resources/dbus/org.norvane.Application.xml
// through the adaptor generated from it; a second start asks it to come forward and ends.
class ApplicationInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString objectPath = QStringLiteral("/Application");
    static inline const QString interfaceName = QStringLiteral("org.norvane.Application");

    explicit ApplicationInstance(const QDBusConnection& bus, QObject* parent = nullptr);

    // True when this program now owns the name (or no bus can be reached, which it traces);
    // false after it asked the owner to come forward.
    bool claim();

public slots:
    void Activate();
    void ManageSchedules();

signals:
    void activated();
    void manageSchedulesRequested();

private:
    QDBusConnection mBus;
};
