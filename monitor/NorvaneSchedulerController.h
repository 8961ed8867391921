#pragma once

#include <QObject>
#include <QStringList>

// The scheduler window's controller as far as the monitor needs it: the commands of the menu
// that belong to the scheduler window (manage schedules, the error report, an immediate backup).
// Each command is traced and kept, in order, until the window exists to carry it out.
class NorvaneSchedulerController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void manageSchedules();
    void showErrorReport();
    void backupNow();

    QStringList commands() const { return mCommands; }

signals:
    void commandReceived(const QString& command);

private:
    void receive(const QString& command);

    QStringList mCommands;
};
