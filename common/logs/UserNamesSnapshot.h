#pragma once

#include "TSLoggerUserNames.h"

#include <QMutex>
#include <QString>

// The user names of the log-line rewrite as a program last set them: its controller sets both
// where a run takes its account, and any thread that writes a line reads them under the lock.
// Without an actual name the mapped one is answered empty, so that no line loses a name.
class UserNamesSnapshot : public TSLoggerUserNames {
public:
    void setNames(const QString& actual, const QString& mapped);

    QString currentNorvaneUserName() const override;
    QString currentTessaryUserName() const override;

private:
    mutable QMutex mLock;
    QString mActual;
    QString mMapped;
};
