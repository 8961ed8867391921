/*
 * Puts files into the session log folder and compares the handlers' list and line-by-line replies,
 * in which names and lines are percent-encoded.
 */
#include "HandlerWorld.h"

#include "WMSessionList.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionListCommand, TheLogsAreListedByNameHiddenOnesToo) {
    HandlerWorld world;
    EXPECT_EQ(world.body("GET_SESSIONLOGNAMES"), "<SESSIONLOGLIST></SESSIONLOGLIST>");
    // The files are created out of order, so the sorted reply cannot come from the order of
    // creation.
    for (const char* name : {"b.log", ".hidden.log", "a log.txt"})
        HandlerWorld::writeFile(WMSessionList::sessionLogsFolder() + "/" + name, "12345");
    const QString body = world.body("GET_SESSIONLOGNAMES");
    EXPECT_EQ(HandlerWorld::names(body), (QStringList{".hidden.log", "a%20log.txt", "b.log"}));
    EXPECT_TRUE(
        body.startsWith("<SESSIONLOGLIST><SESSIONNAME><NAME>.hidden.log</NAME><SIZE>5</SIZE><MTIME>"));
}

TEST(SessionListCommand, ALogIsSentALinePerItemWithThePartAfterTheLastLineBreak) {
    HandlerWorld world;
    HandlerWorld::writeFile(WMSessionList::sessionLogsFolder() + "/run.log", "one <&>\ntwo\n");
    HandlerWorld::writeFile(WMSessionList::sessionLogsFolder() + "/empty.log", "");
    // Two line breaks give three items, the last one empty; a file without any bytes gives no item
    // at all.
    EXPECT_EQ(world.body("GET_SESSIONLOG", {"run.log"}),
              "<ITEMS><ITEM>one%20%3C%26%3E</ITEM><ITEM>two</ITEM><ITEM></ITEM></ITEMS>");
    EXPECT_EQ(world.body("GET_SESSIONLOG", {"empty.log"}), "<ITEMS></ITEMS>");
}

} // namespace
