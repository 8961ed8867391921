#include "SoundOutput.h"

#include "EventWait.h"

#include <QFile>
#include <QFileInfo>

namespace {

void restore(const char* name, const QByteArray& value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

SoundOutput::SoundOutput(const QString& folder)
    : mSamples(folder + "/played.raw"), mOldConfigPath(qgetenv("ALSA_CONFIG_PATH")),
      mOldDriver(qgetenv("CANBERRA_DRIVER")) {
    // ALSA's file plug-in writes what is played to the file and hands it on to a device that
    // takes it at once; this configuration replaces the system's, so no sound card is needed.
    const QString configPath = folder + "/alsa.conf";
    QFile config(configPath);
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write(QString("pcm.!default {\n"
                             "    type file\n"
                             "    slave.pcm { type null }\n"
                             "    file \"%1\"\n"
                             "    format \"raw\"\n"
                             "}\n")
                         .arg(mSamples)
                         .toUtf8());
    qputenv("ALSA_CONFIG_PATH", configPath.toUtf8());
    // ALSA, even where a sound server's driver for libcanberra is installed too.
    qputenv("CANBERRA_DRIVER", "alsa");
}

SoundOutput::~SoundOutput() {
    restore("ALSA_CONFIG_PATH", mOldConfigPath);
    restore("CANBERRA_DRIVER", mOldDriver);
}

qint64 SoundOutput::playedBytes() const {
    return QFileInfo(mSamples).size();
}

bool SoundOutput::waitForSound() const {
    return EventWait::until([this] { return playedBytes() > 0; }, 30000);
}
