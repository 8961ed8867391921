#pragma once

#include "IdleSource.h"

#include <QVariantMap>

// The idle time of the console session as logind keeps it: the desktop sets the session's
// IdleHint when the user has left it alone, and logind stamps IdleSinceHint with the moment it
// did. The idle time is the time since that moment while the hint is set, and 0 while the
// session is in use, when nobody is at the console or logind cannot be asked. A desktop that
// never sets the hint leaves the machine "never idle". The windowed programs ask without waiting:
// the two logind requests go out one after the other and the answer comes with the second reply.
class IdleTime : public IdleSource {
public:
    qint64 secondsSinceLastInput() override;
    void askSecondsSinceLastInput(QObject* context, Answer answer) override;

    // The idle time the session's properties give.
    static qint64 idleSecondsOf(const QVariantMap& session);
};
