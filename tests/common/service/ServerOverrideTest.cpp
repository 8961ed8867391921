/*
 * Writes different contents to the override file and checks that the local-server decision, the
 * port option derived from it and the trace agree. Each case gets its own temporary root, and the
 * file has to be in place before isLocalServer() is asked.
 */
#include "ServerOverride.h"

#include "HostPaths.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct OverrideCase {
    const char* name;
    // No value means no file at all, kept apart from a file of zero bytes: the first gives false,
    // the second true.
    std::optional<QByteArray> content;
    bool local;
};

TEST(ServerOverride, TheFileChoosesTheServersAsTheDaemonReadsIt) {
    for (const OverrideCase& c :
         {OverrideCase{"absent", std::nullopt, false}, OverrideCase{"service", QByteArray("tessary"), false},
          OverrideCase{"orkaWithLineFeed", QByteArray("orka\n"), false},
          OverrideCase{"localServer", QByteArray("192.168.1.20\n"), true},
          OverrideCase{"empty", QByteArray(), true},
          OverrideCase{"binary", QByteArray("\x01\xff\x00\x80", 4), false}}) {
        TempRoot root;
        if (c.content) {
            QFile file(HostPaths::underRoot("/ipAddress.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        TraceCapture trace;
        const bool local = ServerOverride::isLocalServer();
        EXPECT_EQ(local, c.local) << c.name;
        EXPECT_EQ(ServerOverride::portOption(local), c.local ? "--port=873" : "--port=443") << c.name;
        EXPECT_EQ(trace.contains("Server override file"), c.content.has_value()) << c.name;
    }
}

} // namespace
