/*
 * Runs the log writer against a file in a temporary folder and reads the bytes back. A line goes
 * in with a flag: true writes it out together with the lines pooled before it, false may leave it
 * in memory. The cases cover the cut at the size limit, the order of pooled lines and two threads
 * sharing one writer.
 */
#include "LogWritter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LogWritterFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        log.SetLogFileLocation(path);
    }
    QTemporaryDir folder;
    QString path = folder.filePath("trace.log");
    LogWritter log;
};

TEST_F(LogWritterFile, CutsAFullLogToItsLastTenthBeforeTheNextLine) {
    QByteArray full(LogWritter::kLimit, 'a');
    // A run of one letter would match at any offset; the repeating alphabet lets a tail taken from
    // a shifted place show up.
    for (qint64 i = 0; i < full.size(); ++i)
        full[i] = char('a' + i % 26);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(full);
    file.close();
    log.WriteLogMessage("next", true);
    const QByteArray cut = contents(path);
    ASSERT_GT(cut.size(), 104857);
    EXPECT_EQ(cut.left(104857), full.right(104857));
    // Only the end is compared, because the text before " : " is not fixed by the test.
    EXPECT_TRUE(cut.mid(104857).endsWith(" : next \n\n"));
    EXPECT_FALSE(QFile::exists(path + "_temp"));
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(LogWritterFile, KeepsALogBelowTheLimitAndPoolsLinesUntilAFlush) {
    log.WriteLogMessage("first", true);
    log.WriteLogMessage("pooled", false);
    EXPECT_FALSE(contents(path).contains("pooled"));
    log.WriteLogMessage("flushed", true);
    const QByteArray text = contents(path);
    EXPECT_LT(text.indexOf("first"), text.indexOf("pooled"));
    EXPECT_LT(text.indexOf("pooled"), text.indexOf("flushed"));
}

// Both of the agent's threads write: no line may be lost or torn.
TEST_F(LogWritterFile, TakesLinesFromTwoThreadsWholly) {
    auto writeLines = [this](const char* who) {
        for (int i = 0; i < 500; ++i)
            log.WriteLogMessage(QString("%1 %2").arg(who).arg(i), i % 3 == 0);
    };
    std::unique_ptr<QThread> other(QThread::create([&] { writeLines("worker"); }));
    other->start();
    writeLines("main");
    other->wait();
    log.WriteLogMessage("end", true);
    const QByteArray text = contents(path);
    for (const char* who : {"worker", "main"}) {
        // The " : " in front and the blank and line breaks behind keep "main 1" from being found
        // inside "main 10".
        for (int i = 0; i < 500; ++i)
            EXPECT_TRUE(text.contains(QByteArray(" : ") + who + " " + QByteArray::number(i) + " \n\n"))
                << who << i;
    }
}

} // namespace
