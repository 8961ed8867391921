#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// One monitor per user: the running monitor owns the configured bus name; a second start asks it
// to come forward and ends. The daemon starting the monitor program thus reaches a running one.
class MonitorInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.norvane.Monitor")
public:
    static inline const QString objectPath = QStringLiteral("/Monitor");

    explicit MonitorInstance(const QDBusConnection& bus, QObject* parent = nullptr);

    // True when this program now owns the name; false after it asked the owner to come forward
    // (or when the bus cannot be reached, which it traces).
    bool claim();

public slots:
    Q_SCRIPTABLE void Activate();

signals:
    void activated();

private:
    QDBusConnection mBus;
};
