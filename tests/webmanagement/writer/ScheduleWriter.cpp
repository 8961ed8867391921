#include "DictionaryFile.h"
#include "SchedulesArchive.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QVariantMap>

// Changes one account's job and preference entry round after round, as another program of the
// user does while the web site changes a second account's:
//
//   norvane-test-schedule-writer <account user> <rounds>
//
// In round r the job's addresses become "r@round.test" and the entry's "Round" becomes r. Each
// change first checks that the file still holds the previous round: another writer that wrote
// over it with what it had read before is a lost update. Exits 1 at the first change that could
// not be made, 3 at the first lost update.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        return 2;
    const QString& account = arguments.at(1);
    const int rounds = arguments.at(2).toInt();
    bool lost = false;
    for (int round = 0; round < rounds && !lost; ++round) {
        const QString previous = QString("%1@round.test").arg(round - 1);
        const bool job = SchedulesArchive::update([&](QList<NorvaneScheduleItem>& items) {
            for (NorvaneScheduleItem& item : items) {
                if (item.username() != account)
                    continue;
                lost = lost || (round > 0 && item.emailids() != previous);
                item.setEmailids(QString("%1@round.test").arg(round));
            }
            return true;
        });
        const bool entry = DictionaryFile(UserDefaults::path()).change([&](QVariantMap& values) {
            QVariantMap settings = values.value(account).toMap();
            lost = lost || (round > 0 && settings.value("Round").toInt() != round - 1);
            settings.insert("Round", round);
            values.insert(account, settings);
            return true;
        });
        if (!job || !entry)
            return 1;
    }
    return lost ? 3 : 0;
}
