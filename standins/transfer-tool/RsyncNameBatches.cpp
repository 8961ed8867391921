/*
 * Splits the names of an upload into groups that each fit one child's argument space. The
 * constructor fixes the source prefix, add() places each name in the open argument batch, a new
 * one or the list, and batches() hands out the result. Only the last argument batch is still being
 * filled, so mUsed counts the bytes of that one alone.
 */
#include "RsyncNameBatches.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <unistd.h>

extern char** environ;

namespace {

// Room for the options, the source and the destination of a child (paths included).
constexpr qsizetype kOptionsReserve = 64 * 1024;

// The kernel refuses any single argument longer than 32 pages (MAX_ARG_STRLEN).
qsizetype singleArgumentLimit() {
    return 32 * qsizetype(sysconf(_SC_PAGESIZE));
}

qsizetype environmentBytes() {
    qsizetype bytes = 0;
    for (char** variable = environ; variable && *variable; ++variable)
        bytes += qsizetype(std::strlen(*variable)) + 1 + qsizetype(sizeof(char*));
    return bytes;
}

} // namespace

RsyncNameBatches::RsyncNameBatches(const QString& sourceFolder, qsizetype budgetBytes)
    : mPrefix(QDir::cleanPath(QDir(sourceFolder).absolutePath())), mBudget(budgetBytes) {
    // cleanPath() leaves a trailing slash only on the root, so "/srv/a" becomes "/srv/a/./" and
    // "/" becomes "/./".
    mPrefix += mPrefix.endsWith('/') ? "./" : "/./";
}

qsizetype RsyncNameBatches::budget() {
    const qsizetype system = qsizetype(sysconf(_SC_ARG_MAX)) - environmentBytes() - kOptionsReserve;
    bool isNumber = false;
    const qsizetype narrowed = qEnvironmentVariable("NORVANE_STANDIN_ARGUMENT_BYTES").toLongLong(&isNumber);
    return isNumber && narrowed > 0 && narrowed < system ? narrowed : system;
}

qsizetype RsyncNameBatches::cost(const QString& argument) {
    return QFile::encodeName(argument).size() + 1 + qsizetype(sizeof(char*));
}

void RsyncNameBatches::add(const QString& relativeName, qint64 fileSize) {
    const QString argument = mPrefix + relativeName;
    const qsizetype needed = cost(argument);
    // The encoded size leaves out the terminating NUL, hence ">=": with 4096-byte pages the limit
    // is 131072, and the longest name form accepted has 131071 bytes.
    if (needed > mBudget || QFile::encodeName(argument).size() >= singleArgumentLimit()) {
        mListBatch.list += QFile::encodeName(relativeName) + '\0';
        mListBatch.largestFile = std::max(mListBatch.largestFile, fileSize);
        return;
    }
    // With a budget of 100, costs of 40 and 50 share a batch (90 used), and a following 30 opens
    // the next one.
    if (mArgumentBatches.isEmpty() || mUsed + needed > mBudget) {
        mArgumentBatches.append(Batch{});
        mUsed = 0;
    }
    Batch& batch = mArgumentBatches.last();
    batch.arguments.append(argument);
    batch.largestFile = std::max(batch.largestFile, fileSize);
    mUsed += needed;
}

QList<RsyncNameBatches::Batch> RsyncNameBatches::batches() const {
    QList<Batch> all = mArgumentBatches;
    if (mListBatch.readsList())
        all.append(mListBatch);
    return all;
}
