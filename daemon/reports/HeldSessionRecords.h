#pragma once

#include <QList>
#include <QString>

class OnlineLogController;

// The records of runs for the account that the disk had no room for when the runs ended: a run
// whose records could not be written must still reach the account with its verdict. Each is
// kept in memory, stored in the day file of its records folder and sent to the account once the
// disk takes it, in the order the runs ended. The daemon sends its runs' records through it and
// tries again on its tick and before the next run.
class HeldSessionRecords {
public:
    struct Record {
        QString text;
        // The local folder of the day files, and the account folder they go to.
        QString localFolder;
        QString accountFolder;
        // The time the record was made, kept beside the day files once it is stored.
        QString timeStamp;
    };

    // Stores the record and starts its upload after whatever is held; holds what cannot be done
    // now.
    void send(OnlineLogController& online, const Record& record);
    // Stores and sends what is held; true when nothing is held any more.
    bool sendHeld(OnlineLogController& online);
    bool isEmpty() const { return mHeld.isEmpty(); }

private:
    struct Held {
        Record record;
        // In its day file already; only its upload could not start.
        bool stored = false;
    };
    QList<Held> mHeld;
};
