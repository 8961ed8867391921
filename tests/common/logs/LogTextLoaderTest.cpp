/*
 * Checks a loader that reads a log file in pieces and reports through signals: opened, textRead
 * for a piece of text, and finished with its success. loadLog() runs one load to its end and
 * gathers the signals, and the tests compare the result with the file. completeUtf8Length(), which
 * finds where a piece can end, is tested by itself.
 */
#include "LogTextLoader.h"

#include "TempRoot.h"
#include "TestApplication.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(LogTextLoader, APieceEndsOnAWholeCharacter) {
    // whole counts the leading bytes that can be decoded now. In a, E2, 82 the last byte of a
    // three-byte character is still to come, so 1 byte counts; once AC follows, all 4 do.
    const struct {
        QByteArray bytes;
        qsizetype whole;
    } cases[] = {
        {"abc", 3},
        {"ab\xC3", 2},
        {"ab\xC3\xA9", 4},
        {"a\xE2\x82", 1},
        {"a\xE2\x82\xAC", 4},
        {"a\xF0\x9F\x98", 1},
        {"a\xF0\x9F\x98\x80", 5},
        // Bytes that are no character wait for nothing: they decode as replacements.
        {"\x80\x80\x80\x80", 4},
        {"a\xFF", 2},
        {"", 0},
    };
    for (const auto& check : cases)
        EXPECT_EQ(LogTextLoader::completeUtf8Length(check.bytes), check.whole)
            << check.bytes.toHex().constData();
}

struct LoadedLog {
    bool opened = false;
    QString text;
    QList<bool> ends;
};

// Waiting on the spy runs an event loop, which needs the application object made first. The
// signals are connected before start(), so none is missed, and ends keeps each finished signal, so
// a second one would show.
LoadedLog loadLog(const QString& path) {
    testApplication();
    LogTextLoader loader;
    LoadedLog result;
    QObject::connect(&loader, &LogTextLoader::opened, [&] { result.opened = true; });
    QObject::connect(&loader, &LogTextLoader::textRead, [&](const QString& piece) { result.text += piece; });
    QSignalSpy ended(&loader, &LogTextLoader::finished);
    loader.start(path);
    EXPECT_TRUE(ended.wait(60000));
    for (const QList<QVariant>& end : ended)
        result.ends << end.at(0).toBool();
    EXPECT_FALSE(loader.isLoading());
    return result;
}

// Characters of two, three and four bytes across every piece boundary, bytes that are no UTF-8,
// NUL, and a last character cut short: the pieces joined read as the whole file at once.
TEST(LogTextLoader, ThePiecesJoinedAreTheWholeFilesText) {
    TempRoot root;
    QByteArray bytes;
    const QByteArray line("backed up r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ok\n");
    // The text is longer than three pieces, so the joined result passes at least three boundaries.
    while (bytes.size() < 3 * LogTextLoader::kPieceBytes + 7)
        bytes += line;
    // The length is given because a plain C string would end at the embedded NUL.
    bytes += QByteArray("bad \xFF\xFE and \x00 nul\n\xE2\x82", 20);
    const QString path = root.path("Backup 12-01-2026-10-00-00");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const LoadedLog loaded = loadLog(path);
    EXPECT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.ends, QList<bool>{true});
    // The loader hands out a NUL as the replacement character, while fromUtf8() keeps it, so the
    // expected text is changed to match.
    EXPECT_EQ(loaded.text, QString::fromUtf8(bytes).replace(QChar(0), QChar::ReplacementCharacter));
}

TEST(LogTextLoader, AFileThatCannotBeOpenedEndsWithoutText) {
    TempRoot root;
    // One path does not exist and the other is a folder. A caller still gets one finished signal,
    // with false.
    for (const QString& path : {root.path("gone.log"), root.path(".")}) {
        const LoadedLog loaded = loadLog(path);
        EXPECT_FALSE(loaded.opened) << path.toStdString();
        EXPECT_TRUE(loaded.text.isEmpty());
        EXPECT_EQ(loaded.ends, QList<bool>{false});
    }
}

TEST(LogTextLoader, AnEmptyFileIsReadWhole) {
    TempRoot root;
    const QString path = root.path("empty.log");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // What tells an empty file from one that cannot be opened is the opened signal and a finished
    // of true; neither has text.
    const LoadedLog loaded = loadLog(path);
    EXPECT_TRUE(loaded.opened);
    EXPECT_TRUE(loaded.text.isEmpty());
    EXPECT_EQ(loaded.ends, QList<bool>{true});
}

} // namespace
