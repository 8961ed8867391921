#pragma once

#include <QString>

// The short sounds the programs play as the desktop's own: the disconnect of the application
// ("Disconnect.aif") and the daemon's notice ("Morse"). They are event sounds of the
// freedesktop sound theme, played through libcanberra on a thread of their own, so that no
// window's thread waits for the sound device. A machine without sound output plays nothing and
// says so in one trace line per sound.
class Sound {
public:
    static void play(const QString& name);
    // The sound theme's event for one of our sound names; empty for a name the programs do not
    // play.
    static QString themeEventFor(const QString& name);
};
