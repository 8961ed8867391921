#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

// Where the system idle timer learns how long the machine has been left alone. IdleTime asks
// logind; tests feed their own values.
class IdleSource {
public:
    using Answer = std::function<void(qint64 seconds)>;

    virtual ~IdleSource() = default;
    // Whole seconds since the last user input; 0 when that cannot be known, so that a machine
    // whose idleness is unknown never counts as idle.
    virtual qint64 secondsSinceLastInput() = 0;
    // The same without making the caller's thread wait: the answer comes on that thread, later
    // or at once, and never once the context is gone. A source that answers at once needs no more.
    virtual void askSecondsSinceLastInput(QObject* context, Answer answer) {
        Q_UNUSED(context);
        answer(secondsSinceLastInput());
    }
};
