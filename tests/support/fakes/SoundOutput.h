#pragma once

#include <QByteArray>
#include <QString>

// A sound output of the test's own for the programs it starts (and itself): while it lives,
// libcanberra plays through ALSA into a file instead of a sound card, so that a test hears what
// a program played. Programs started afterwards inherit it through their environment.
class SoundOutput {
public:
    // The ALSA configuration and the captured samples go into the folder.
    explicit SoundOutput(const QString& folder);
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // The bytes of sound played so far.
    qint64 playedBytes() const;
    // Waits until some sound has been played; false when none came in time.
    bool waitForSound() const;

private:
    QString mSamples;
    QByteArray mOldConfigPath;
    QByteArray mOldDriver;
};
