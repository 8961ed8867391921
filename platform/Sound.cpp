#include "Sound.h"

#include "TraceSink.h"

#include <QHash>
#include <QThreadPool>

#include <canberra.h>

namespace {

// The one libcanberra context of the process and the thread that asks it for sounds: opening
// the sound device can wait on it, and that wait is this thread's, the sounds in the order asked.
// Both live as long as the process and are never destroyed: destroying the context unloads its
// output driver while the driver's own thread may still be ending, and that thread then runs
// code that is gone (a crash at the program's exit, after its work was done).
class SoundPlayer {
public:
    SoundPlayer() {
        mThread.setMaxThreadCount(1);
        if (const int error = ca_context_create(&mContext); error != CA_SUCCESS) {
            mContext = nullptr;
            mCreateError = error;
        }
    }
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    void play(const QString& event, const QString& name) {
        mThread.start([this, event, name] {
            if (const int error = playNow(event, name); error != CA_SUCCESS)
                TraceSink::trace(QString("Sound \"%1\" (%2) not played: %3")
                                     .arg(name, event, QString::fromUtf8(ca_strerror(error))));
        });
    }

private:
    int playNow(const QString& event, const QString& name) {
        if (!mContext)
            return mCreateError;
        return ca_context_play(mContext, 0, CA_PROP_EVENT_ID, event.toUtf8().constData(),
                               CA_PROP_EVENT_DESCRIPTION, name.toUtf8().constData(), nullptr);
    }

    QThreadPool mThread;
    ca_context* mContext = nullptr;
    int mCreateError = CA_SUCCESS;
};

} // namespace

QString Sound::themeEventFor(const QString& name) {
    static const QHash<QString, QString> events{
        {QStringLiteral("Disconnect.aif"), QStringLiteral("service-logout")},
        {QStringLiteral("Morse"), QStringLiteral("message")},
    };
    return events.value(name);
}

void Sound::play(const QString& name) {
    const QString event = themeEventFor(name);
    if (event.isEmpty()) {
        TraceSink::trace("Sound \"" + name + "\" has no event of the sound theme");
        return;
    }
    static SoundPlayer* const player = new SoundPlayer;
    player->play(event, name);
}
