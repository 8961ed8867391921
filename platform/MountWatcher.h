#pragma once

#include <QFile>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// The mounted file systems of the program's mount namespace, and a signal when one is mounted
// or unmounted: the kernel marks the mount table (/proc/self/mountinfo) with an exceptional
// condition at each change, which the event loop watches. The application refreshes its list
// of volume roots on it.
class MountWatcher : public QObject {
    Q_OBJECT
public:
    // The table to read; tests give a file of that form, which never signals.
    explicit MountWatcher(const QString& mountTable = QStringLiteral("/proc/self/mountinfo"),
                          QObject* parent = nullptr);

    // The mount points, in the table's order, with the table's escapes ("\040" for a blank)
    // undone.
    QStringList mountPoints() const { return mMountPoints; }
    static QStringList parseMountPoints(const QByteArray& table);

    // Reads the table again and signals what changed; the kernel's mark calls it, and so does a
    // test that changed its table file.
    void reread();

signals:
    void mountsChanged(const QStringList& mounted, const QStringList& unmounted);

private:
    QFile mTable;
    QSocketNotifier* mNotifier = nullptr;
    QStringList mMountPoints;
};
