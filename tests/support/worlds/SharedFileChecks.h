#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Checks shared by the tests of the files the programs share: the ways such a file is found
// damaged, and two writers changing one file at once.

void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray bytesOf(const QString& path);

// A file that is there but cannot be read, as a crash, a full disk, a mistake or a hostile
// program leaves it.
struct FileDamage {
    const char* name;
    std::function<void(const QString&)> apply;
};
// For property-list files: cut short, emptied, larger than any state file, no dictionary at the
// top, a pipe.
const QList<FileDamage>& propertyListDamages();
// For text state files: binary bytes, larger than any value, a pipe.
const QList<FileDamage>& textFileDamages();

// One writer of a two-writer check: write(round) changes the writer's own entry of the shared
// file to the round number; read() gives the round number the file holds for that entry (-1 for
// none).
struct EntryWriter {
    std::function<bool(int round)> write;
    std::function<int()> read;
};

// Runs both writers at once, each for the rounds, and checks after each write that the writer's
// own entry holds that round and that the other writer's entry never went back to an earlier
// round (a change lost to a read-modify-write that did not see it), and at the end that both
// entries hold their last round. Empty when nothing
// was lost; otherwise what went wrong.
QString lostUpdatesOfTwoWriters(const EntryWriter& mine, const EntryWriter& theirs, int rounds = 200);
