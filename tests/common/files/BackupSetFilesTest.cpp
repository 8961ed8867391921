#include "BackupSetFiles.h"
#include "PropertyList.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A set and the check states written with it, both telling which writer made them.
struct Writing {
    QStringList set;
    QVariantMap states;
};

Writing writingOf(const QString& writer) {
    Writing writing;
    for (int i = 0; i < 300; ++i) {
        writing.set.append(QString("/%1/entry%2").arg(writer).arg(i));
        writing.states.insert(writing.set.last(), "1");
    }
    writing.states.insert("/" + writer, "-1");
    return writing;
}

// Which writer the set and the states of a pair came from; empty when they differ.
QString writerOf(const BackupSetFiles::Pair& pair) {
    if (pair.set.paths.isEmpty() || pair.states.isEmpty())
        return {};
    const QString fromSet = pair.set.paths.first().section('/', 1, 1);
    return pair.states.contains("/" + fromSet) ? fromSet : QString();
}

class BackupSetPair : public ::testing::Test {
protected:
    BackupSetFiles files() const {
        return BackupSetFiles(root.path("data/set.plist"), root.path("data/checks.plist"));
    }
    TempRoot root;
};

// The application saves its pair while the agent replaces the set with its own: whoever reads
// the pair finds one writer's set beside that same writer's check states, never a mix that would
// show ticks of a set that is not the one backed up.
TEST_F(BackupSetPair, AReaderNeverFindsOneWritersSetBesideAnothersStates) {
    const Writing application = writingOf("application");
    const Writing agent = writingOf("agent");
    ASSERT_TRUE(files().save(application.set, application.states));
    // Each writer lets go of the lock now and then, as a program between two edits does.
    std::atomic_bool done = false;
    std::thread applicationSaves([&] {
        while (!done) {
            files().save(application.set, application.states);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread agentReplaces([&] {
        while (!done) {
            QStringList newSet = agent.set;
            files().replaceSet(newSet, [&](QVariantMap& states, QStringList&) { states = agent.states; });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QStringList writers;
    for (int read = 0; read < 150; ++read) {
        const std::optional<BackupSetFiles::Pair> pair = files().load();
        writers << (pair ? writerOf(*pair) : QStringLiteral("no pair"));
    }
    done = true;
    applicationSaves.join();
    agentReplaces.join();
    EXPECT_EQ(writers.filter(QRegularExpression("^(application|agent)$")).size(), writers.size())
        << writers.join(' ').toStdString();
}

// Two changes of the check states made on the pair at the same time each keep the other's.
TEST_F(BackupSetPair, ChangesAtTheSameTimeLoseNeither) {
    ASSERT_TRUE(files().save(QStringList{"/start"}, QVariantMap{{"/start", "1"}}));
    const auto changes = [this](const QString& writer) {
        for (int i = 0; i < 25; ++i) {
            QStringList newSet{"/start"};
            files().replaceSet(newSet, [&](QVariantMap& states, QStringList&) {
                states.insert(QString("/%1/%2").arg(writer).arg(i), "1");
            });
        }
    };
    std::thread first(changes, "first");
    std::thread second(changes, "second");
    first.join();
    second.join();
    const std::optional<BackupSetFiles::Pair> pair = files().load();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->states.size(), 51);
}

// A damaged set is kept aside, and only what a run can use of its readable part takes its place.
TEST_F(BackupSetPair, ADamagedSetIsKeptAsideAndItsUsablePathsWrittenBack) {
    QDir().mkpath(root.path("data"));
    QFile file(root.path("data/set.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
               "<string>/a</string><string>relative</string><string>/a</string><string>/b\nc</string>"
               "<string>/d</string><string>/e");
    file.close();
    const std::optional<BackupSetFiles::Pair> pair = files().load();
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->set.damaged);
    EXPECT_EQ(pair->setAside, root.path("data/set.plist.damaged"));
    EXPECT_TRUE(QFile::exists(pair->setAside));
    EXPECT_EQ(PropertyList::read(root.path("data/set.plist")), QVariant(QVariantList{"/a", "/d"}));
}

// A check-state file that cannot be read may hold the user's ticks: the agent changes nothing.
TEST_F(BackupSetPair, AnUnreadableCheckStateFileRefusesTheAgentsChange) {
    ASSERT_TRUE(files().save(QStringList{"/old"}, std::nullopt));
    QFile checks(root.path("data/checks.plist"));
    ASSERT_TRUE(checks.open(QIODevice::WriteOnly));
    checks.write("\x00\x01garbage", 9);
    checks.close();
    QStringList newSet{"/new"};
    bool adjusted = false;
    EXPECT_FALSE(files().replaceSet(newSet, [&](QVariantMap&, QStringList&) { adjusted = true; }));
    EXPECT_FALSE(adjusted);
    EXPECT_EQ(PropertyList::read(root.path("data/set.plist")), QVariant(QVariantList{"/old"}));
}

} // namespace
