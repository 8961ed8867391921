/*
 * Routes each line to the thread's innermost Held first, else to the process-wide writer, or, with
 * no writer or inside a ToStandardError scope, to standard error.
 */
#include "TraceSink.h"

#include <QMutex>

#include <cstdio>

namespace {

QMutex& writerLock() {
    static QMutex lock;
    return lock;
}

TraceSink::Writer& currentWriter() {
    static TraceSink::Writer writer;
    return writer;
}

thread_local int directDepth = 0;
thread_local QStringList* heldLines = nullptr;

} // namespace

TraceSink::Held::Held() : mOuter(heldLines) {
    heldLines = &mLines;
}

TraceSink::Held::~Held() {
    // Held scopes must end in reverse order of their start.
    heldLines = mOuter;
}

TraceSink::ToStandardError::ToStandardError() {
    ++directDepth;
}

TraceSink::ToStandardError::~ToStandardError() {
    --directDepth;
}

void TraceSink::setWriter(Writer writer) {
    QMutexLocker locker(&writerLock());
    currentWriter() = std::move(writer);
}

void TraceSink::trace(const QString& message) {
    if (heldLines) {
        heldLines->append(message);
        return;
    }
    // The copy is called unlocked, so a writer that traces or calls setWriter does not wait on
    // this mutex.
    Writer writer;
    {
        QMutexLocker locker(&writerLock());
        writer = currentWriter();
    }
    if (writer && directDepth == 0) {
        ToStandardError nested;
        writer(message);
    } else {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    }
}
