#pragma once

#include <QString>

// The system sounds the programs play ("Morse" after a notice, "Disconnect.aif" on a
// disconnect). The system has no sound output of its own, so playing one is a trace line.
class Sound {
public:
    static void play(const QString& name);
};
