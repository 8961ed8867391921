/*
 * Runs one worker thread per read, which posts each step back as a queued call to the loader's
 * thread, where the signals are emitted. Both sides share a Run: its flag ends the worker, its
 * semaphore paces it, and its identity tells a late call that it is out of date.
 */
#include "LogTextLoader.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>

struct LogTextLoader::Run {
    std::atomic_bool stopped{false};
    // One piece may wait in the receiver's queue while the worker reads the next.
    QSemaphore room{1};
};

namespace {

QString textOf(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).replace(QChar(0), QChar::ReplacementCharacter);
}

} // namespace

LogTextLoader::LogTextLoader(QObject* parent) : QObject(parent) {}

LogTextLoader::~LogTextLoader() {
    stop();
}

// Steps back over at most three continuation bytes to the last lead byte and checks whether its
// sequence is complete. For 61 E2 82 the lead E2 needs three bytes but two are there, so 1 is
// returned and E2 82 waits.
qsizetype LogTextLoader::completeUtf8Length(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    qsizetype lead = size;
    while (lead > 0 && size - lead < 3 && (uchar(bytes.at(lead - 1)) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return size;
    const uchar first = uchar(bytes.at(lead - 1));
    const qsizetype needed = first >= 0xF8   ? 1
                             : first >= 0xF0 ? 4
                             : first >= 0xE0 ? 3
                             : first >= 0xC0 ? 2
                                             : 1;
    return size - (lead - 1) < needed ? lead - 1 : size;
}

void LogTextLoader::start(const QString& path) {
    stop();
    const auto run = std::make_shared<Run>();
    mRun = run;
    mWorker = QThread::create([this, run, path] {
        const auto deliver = [this, run](auto&& step) {
            if (!run->stopped)
                QMetaObject::invokeMethod(
                    this,
                    [this, run, step] {
                        // A call still queued when stop() reset mRun is dropped here.
                        if (run == mRun)
                            step();
                    },
                    Qt::QueuedConnection);
        };
        const auto end = [this, deliver](bool complete) {
            deliver([this, complete] {
                // Reaped before the signal, so a receiver of finished() sees isLoading() false and
                // may call start() at once.
                reap();
                emit finished(complete);
            });
        };
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            end(false);
            return;
        }
        deliver([this] { emit opened(); });
        QByteArray carried;
        for (;;) {
            run->room.acquire();
            if (run->stopped)
                return;
            QByteArray bytes = carried + file.read(kPieceBytes);
            if (file.error() != QFileDevice::NoError) {
                end(false);
                return;
            }
            // At the end an unfinished character is no longer held back and becomes a replacement
            // character.
            const bool last = file.atEnd() || bytes.size() == carried.size();
            const qsizetype whole = last ? bytes.size() : completeUtf8Length(bytes);
            carried = bytes.mid(whole);
            bytes.truncate(whole);
            const QString piece = textOf(bytes);
            deliver([this, run, piece] {
                emit textRead(piece);
                run->room.release();
            });
            if (last) {
                end(true);
                return;
            }
        }
    });
    mWorker->start();
}

void LogTextLoader::stop() {
    if (!mWorker)
        return;
    mRun->stopped = true;
    // Wakes a worker waiting in acquire(); the flag must be set first, or it would read on.
    mRun->room.release();
    reap();
}

void LogTextLoader::reap() {
    mWorker->wait();
    delete mWorker;
    mWorker = nullptr;
    mRun.reset();
}
