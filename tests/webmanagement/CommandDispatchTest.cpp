/*
 * Sends each command through HandlerWorld::body and compares only the start of the answer, which
 * is enough to tell the handlers apart.
 */
#include "HandlerWorld.h"

#include <gtest/gtest.h>

namespace {

// Each command reaches its handler, whose body the site reads by its first element.
TEST(CommandDispatch, EachCommandIsAnsweredByItsHandler) {
    HandlerWorld world;
    // All rows share one world and run in order: GET_SCHEDULEJOB expects status 0 because it comes
    // before SET_SCHEDULEJOB.
    const struct {
        const char* command;
        QStringList parameters;
        const char* bodyStart;
    } cases[] = {
        {"dir", {"/", "1", "1"}, "<FILELIST><FILE><NAME>HD</NAME>"},
        {"GET_BACKUPSET", {}, "<BACKUPSET>"},
        {"SET_BACKUPSET", {"HD2"}, "<SET_BACKUPSET>SUCCESS</SET_BACKUPSET>"},
        {"GET_SCHEDULEJOB", {}, "<SCHEDULE><STATUS>0</STATUS>"},
        {"SET_SCHEDULEJOB", {}, "<SET_SCHEDULEJOB>"},
        {"GET_SESSIONLOGNAMES", {}, "<SESSIONLOGLIST>"},
        {"GET_SESSIONLOG", {"none"}, "<ITEMS>"},
        {"SET_MACHINESTATE", {}, "<SET_MACHINESTATE>SUCCESS</SET_MACHINESTATE>"},
    };
    // The message is evaluated only on failure, so a passing command runs once.
    for (const auto& test : cases)
        EXPECT_TRUE(world.body(test.command, test.parameters).startsWith(test.bodyStart))
            << test.command << ": " << world.body(test.command, test.parameters).toStdString();
}

} // namespace
