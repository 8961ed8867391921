#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Reads a log file as UTF-8 text on a worker thread and hands the text to its own thread in
// pieces, for the log viewers: a session log of hundreds of megabytes must never hold up a
// window. A piece ends on a whole character, bytes that are no UTF-8 become replacement
// characters and NUL does too, so the pieces joined are the whole file's text. The worker reads
// a piece only once the receivers of textRead() have taken the one before, so the window's queue
// never fills with text it has not shown yet and the window answers between two pieces. A new start(), stop()
// or the end of the loader ends a read that goes on; nothing more of it is delivered.
class LogTextLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPieceBytes = 64 * 1024;

    explicit LogTextLoader(QObject* parent = nullptr);
    ~LogTextLoader() override;

    void start(const QString& path);
    void stop();
    bool isLoading() const { return mWorker != nullptr; }

    // How much of the bytes ends on a whole UTF-8 character: the rest waits for the next piece.
    static qsizetype completeUtf8Length(const QByteArray& bytes);

signals:
    // The file could be opened: what was shown before gives way to it.
    void opened();
    void textRead(const QString& piece);
    // The whole file was read (true), or it could not be opened or read (false).
    void finished(bool complete);

private:
    struct Run;
    void reap();

    std::shared_ptr<Run> mRun;
    QThread* mWorker = nullptr;
};
