/*
 * Writes the requested sound's name to the trace, playing nothing.
 */
#include "Sound.h"

#include "TraceSink.h"

void Sound::play(const QString& name) {
    TraceSink::trace("Sound \"" + name + "\" (no sound output)");
}
