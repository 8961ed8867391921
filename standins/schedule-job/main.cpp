#include "Clock.h"
#include "SchedulesArchive.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QTextStream>

// Saves one daily backup job into the Schedules archive, due now, as the scheduler windows of the
// monitor and the application do when a user saves a schedule:
//
//   norvane-schedule-job <account user> <password> <server> <backup-set file>
//
// The password is read from the environment variable NORVANE_JOB_PASSWORD when the argument is "-",
// so that it need not appear on a command line.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream errors(stderr);
    if (arguments.size() != 5) {
        errors << "usage: norvane-schedule-job <account user> <password|-> <server> <backup-set file>\n";
        return 2;
    }
    const QString& user = arguments[1];
    const QString password =
        arguments[2] == QLatin1String("-") ? qEnvironmentVariable("NORVANE_JOB_PASSWORD") : arguments[2];
    NorvaneScheduleItem item;
    item.setScheduleTime(Clock::now().addSecs(-5));
    item.setFrequency(2);
    item.setUsername(user);
    item.setNorvaneUserName(user);
    item.setPassword(tessaryExtension::encryptedString(password));
    item.setServerName(arguments[3]);
    item.setUserAtServer(QString("%1@%2::tessary").arg(user, arguments[3]));
    item.setProcessReferenceFile(arguments[4]);
    QString error;
    const bool saved = SchedulesArchive::update(
        [&](QList<NorvaneScheduleItem>& items) {
            items.append(item);
            return true;
        },
        &error);
    if (!saved) {
        errors << "norvane-schedule-job: " << error << "\n";
        return 1;
    }
    return 0;
}
