// A restore's lists as the engines read them: never more than 950 names, never two folders in one
// list, dealt in turn to both engines, numbered in the order they were written, and a list that
// could not be written counted as names not restored.
#include "RestoreLists.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Written {
    QString path;
    int engine;
    int names;
    QString text;
};

struct Entry {
    QString name;
    QString folderLine;
};

struct Case {
    const char* name;
    QList<Entry> entries;
    // The list numbers whose writing fails.
    QList<int> failing;
    // Per written list: the engine, the folder line and the number of names.
    QList<std::tuple<int, QString, int>> lists;
    int notWritten;
};

QList<Entry> sameFolder(int count, const QString& folderLine) {
    QList<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({QString("/home/alice/f%1").arg(i), folderLine});
    return entries;
}

} // namespace

TEST(RestoreLists, ListsHoldAtMost950NamesOfOneFolderDealtToBothEngines) {
    const QList<Entry> twoFolders{{"a", "/x"}, {"b", "/x"}, {"c", "/y"}, {"d", "/y"}, {"e", "/y"}};
    const Case cases[] = {
        {"one name", sameFolder(1, "/"), {}, {{1, "/", 1}}, 0},
        {"2,000 names of one folder",
         sameFolder(2000, ""),
         {},
         {{1, "", 950}, {2, "", 950}, {1, "", 50}, {2, "", 50}},
         0},
        {"a change of folder writes the list first",
         twoFolders,
         {},
         {{1, "/x", 1}, {2, "/x", 1}, {1, "/y", 2}, {2, "/y", 1}},
         0},
        {"a list that cannot be written", sameFolder(4, "/"), {0}, {{2, "/", 2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Written> written;
        QHash<QString, QString> texts;
        int attempt = 0;
        RestoreLists lists([](int number) { return QString("list%1").arg(number); },
                           [&](const QString& path, const QString& text) {
                               if (c.failing.contains(attempt++))
                                   return false;
                               texts.insert(path, text);
                               return true;
                           },
                           [&](const QString& path, int engine, int names) {
                               written.append({path, engine, names, texts.value(path)});
                           });
        for (const Entry& entry : c.entries)
            lists.add(entry.name, entry.folderLine);
        lists.flush();

        ASSERT_EQ(written.size(), c.lists.size());
        for (int i = 0; i < written.size(); ++i) {
            const auto& [engine, folderLine, names] = c.lists.at(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(written[i].path, QString("list%1").arg(i));
            EXPECT_EQ(written[i].engine, engine);
            EXPECT_EQ(written[i].names, names);
            const QStringList lines = written[i].text.split('\n');
            EXPECT_EQ(lines.first(), folderLine);
            EXPECT_EQ(lines.size() - 1, names);
        }
        EXPECT_EQ(lists.namesNotWritten(), c.notWritten);
        EXPECT_EQ(lists.names(), c.entries.size());
    }
}

// A folder to be made rides in the lists with the names but is no file: it is not dealt a turn
// and is not counted, so a restore's file counts stay those of its files.
TEST(RestoreLists, AFolderToBeMadeIsListedButNotCountedAsAName) {
    QList<Written> written;
    QHash<QString, QString> texts;
    RestoreLists lists([](int number) { return QString("list%1").arg(number); },
                       [&](const QString& path, const QString& text) {
                           texts.insert(path, text);
                           return true;
                       },
                       [&](const QString& path, int engine, int names) {
                           written.append({path, engine, names, texts.value(path)});
                       });
    lists.add("/x/a", "/");
    lists.add("/x/empty", "/", true);
    lists.add("/x/b", "/");
    lists.add("/x/deep/er/empty", "/", true);
    lists.add("/x/c", "/");
    lists.flush();

    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].engine, 1);
    EXPECT_EQ(written[0].names, 2);
    EXPECT_EQ(written[0].text, "/\n/x/a\n/x/deep/er/empty\n/x/c");
    EXPECT_EQ(written[1].engine, 2);
    EXPECT_EQ(written[1].names, 1);
    EXPECT_EQ(written[1].text, "/\n/x/empty\n/x/b");
    EXPECT_EQ(lists.names(), 3);
}
