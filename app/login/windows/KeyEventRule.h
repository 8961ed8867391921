#pragma once

class QEvent;

// What the key windows of the login let through: a typed blank, and any key or click with
// Option (Alt) held, go nowhere. AltGr types ordinary characters on Linux keyboards and is left
// alone.
class KeyEventRule {
public:
    static bool handleEvent(const QEvent& event);
};
