/*
 * Sets the environment for the code under measure, then fills a temporary tree with files whose
 * bytes depend on their index alone.
 */
#include "BenchTree.h"

#include "BenchSetting.h"
#include "TestTree.h"

#include <QFile>

// mDir is declared before mTree, so its path exists when mTree is initialised from it.
BenchTree::BenchTree(const char* resources, const std::function<QByteArray(int index)>& content)
    : mTree(mDir.path() + "/tree") {
    qputenv("NORVANE_ROOT", QFile::encodeName(mDir.path() + "/root"));
    qputenv("NORVANE_RESOURCES", resources);
    mFiles = BenchSetting::intOr("NV_BENCH_FILES", 200000);
    // The default 200000 files over 20 times 20 subfolders come to 500 in each.
    TestTree(mTree, 20, 20).make(mFiles, [&content](int index, const QString&) { return content(index); });
}

int BenchTree::rounds() {
    return BenchSetting::intOr("NV_BENCH_ROUNDS", 5);
}
