#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// The tree both sides of a tree-reading benchmark read: NV_BENCH_FILES files in 20 folders of
// 20 subfolders, in a temporary folder that also holds the benchmark's own NORVANE_ROOT, so
// that our code's trace lines stay off the machine.
class BenchTree {
public:
    // resources: the folder NORVANE_RESOURCES names; content gives each file's bytes.
    BenchTree(const char* resources, const std::function<QByteArray(int index)>& content);

    // NV_BENCH_ROUNDS, each side's number of timed rounds.
    static int rounds();

    QString folder() const { return mDir.path(); }
    QString tree() const { return mTree; }
    int files() const { return mFiles; }

private:
    QTemporaryDir mDir;
    QString mTree;
    int mFiles = 0;
};
