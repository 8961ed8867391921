#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How the names of one upload reach the rsync children. rsync reads a "--files-from" list one
// byte per system call and walks every name's folders again while it builds its file list, so
// the names travel as arguments instead: each as "<source>/./<name>", which keeps the name
// relative under "--relative" and, beginning with "/", is never taken for an option. As many
// names go into one child as the system's argument space allows; a name whose argument would
// not fit even alone goes into a NUL-separated list that one last child reads with
// "--files-from". The names keep the order they were added in.
//
// NORVANE_STANDIN_ARGUMENT_BYTES, when it holds a positive number below the system's space,
// narrows the space the names of one child may take, so that tests can reach the batches and
// the list with names of an ordinary length.
class RsyncNameBatches {
public:
    struct Batch {
        QStringList arguments; // the argument form of each name, for an argument batch
        QByteArray list;       // the names relative to the source, each ended by NUL, for the list batch
        qint64 largestFile = 0;
        bool readsList() const { return !list.isEmpty(); }
    };

    // budgetBytes: what the names of one child may take of the argument space, each counted
    // with its terminating NUL and its pointer.
    RsyncNameBatches(const QString& sourceFolder, qsizetype budgetBytes);

    // The space the names of one child may take: the system's argument space less the
    // environment the child inherits and room for the options (or the narrower test setting).
    static qsizetype budget();

    void add(const QString& relativeName, qint64 fileSize);
    // The argument batches in order, then the list batch when a name needed it.
    QList<Batch> batches() const;

private:
    static qsizetype cost(const QString& argument);

    QString mPrefix;
    qsizetype mBudget;
    QList<Batch> mArgumentBatches;
    qsizetype mUsed = 0;
    Batch mListBatch;
};
