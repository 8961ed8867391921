#include "TestTime.h"
#include "UninstallPlan.h"
#include "UninstallWorld.h"
#include "XvfbDisplay.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

const QColor kBlue(0x1E, 0x6F, 0xD9);
const QColor kGrey(0xA0, 0xA0, 0xA0);

// An X tool run against the test's display; its trimmed output.
class XTools {
public:
    // Found before the world puts its fake tools alone on PATH.
    XTools()
        : mXdotool(QStandardPaths::findExecutable("xdotool")), mXwd(QStandardPaths::findExecutable("xwd")) {}
    bool found() const { return !mXdotool.isEmpty() && !mXwd.isEmpty(); }
    void setDisplay(const QString& display) { mDisplay = display; }

    QString xdotool(const QStringList& arguments) const { return run(mXdotool, arguments); }

    // The whole screen, read from xwd's dump of the root window (a true-colour ZPixmap of 24 or
    // 32 bits a pixel, red, green and blue in the low three bytes).
    QImage screen() const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(mXwd, {"-root", "-silent"});
        if (!process.waitForFinished(30000))
            return {};
        return fromXwd(process.readAllStandardOutput());
    }

private:
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", mDisplay);
        return environment;
    }

    QString run(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    static quint32 field(const QByteArray& dump, int index) {
        return qFromBigEndian<quint32>(dump.constData() + 4 * index);
    }

    static QImage fromXwd(const QByteArray& dump) {
        const quint32 bitsPerPixel = dump.size() < 100 ? 0 : field(dump, 11);
        if (bitsPerPixel != 24 && bitsPerPixel != 32)
            return {};
        const quint32 headerSize = field(dump, 0);
        const int width = static_cast<int>(field(dump, 4));
        const int height = static_cast<int>(field(dump, 5));
        const bool mostSignificantFirst = field(dump, 7) == 1;
        const quint32 bytesPerLine = field(dump, 12);
        const quint32 bytesPerPixel = bitsPerPixel / 8;
        const quint32 colours = field(dump, 19);
        const qsizetype start = headerSize + 12 * colours;
        if (dump.size() < start + qsizetype(bytesPerLine) * height)
            return {};
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const char* line = dump.constData() + start + qsizetype(y) * bytesPerLine;
            for (int x = 0; x < width; ++x) {
                const auto* bytes = reinterpret_cast<const uchar*>(line) + x * bytesPerPixel;
                quint32 pixel = 0;
                for (quint32 byte = 0; byte < bytesPerPixel; ++byte) {
                    const quint32 shift = 8 * (mostSignificantFirst ? bytesPerPixel - 1 - byte : byte);
                    pixel |= quint32(bytes[byte]) << shift;
                }
                image.setPixel(x, y, pixel | 0xff000000);
            }
        }
        return image;
    }

    QString mXdotool;
    QString mXwd;
    QString mDisplay;
};

// The page the step dots show: the dots are the blue and grey blobs of the window's left strip,
// and the page is the place of the blue one among them, from the top. 0 when they are not three.
int pageShown(const QImage& screen, const QRect& window) {
    QList<QPair<int, bool>> dots; // the first row of each dot, and whether it is blue
    for (int y = window.top(); y <= window.bottom(); ++y) {
        for (int x = window.left(); x < window.left() + 60; ++x) {
            const QRgb pixel = screen.pixel(x, y) & 0xffffff;
            const bool blue = pixel == (kBlue.rgb() & 0xffffff);
            if (!blue && pixel != (kGrey.rgb() & 0xffffff))
                continue;
            if (dots.isEmpty() || y > dots.last().first + 20)
                dots.append({y, blue});
            break;
        }
    }
    if (dots.size() != 3)
        return 0;
    const auto blue = std::find_if(dots.cbegin(), dots.cend(), [](const auto& dot) { return dot.second; });
    return blue == dots.cend() ? 0 : static_cast<int>(blue - dots.cbegin()) + 1;
}

// The installed program, started in the full-run world on an X display of its own and driven
// through its three pages by key presses, as a user would. When systemctl cannot disable the
// user's units, the run still removes what was planned and says which steps failed. The
// program's standard error (its trace) is returned; none when the X tools are not installed.
std::optional<QString> walkThePagesAndRun(bool systemctlFails) {
    XTools tools;
    if (!tools.found())
        return std::nullopt;
    // The display too is started before the world leaves only its fake tools on PATH.
    XvfbDisplay xvfb;
    if (!xvfb.started()) {
        ADD_FAILURE() << "Xvfb did not start";
        return QString();
    }
    UninstallWorld world;
    tools.setDisplay(xvfb.display());
    world.fakePkexecRunning(QStringLiteral(NORVANE_TEST_UNINSTALL_HELPER));
    if (systemctlFails)
        world.fakeSystemctlWithoutUserUnits();
    world.startProcesses();
    const QSet<QString> before = world.snapshot();
    const QSet<QString> planned =
        world.expectedRemovals(UninstallPlan::build(world.helperPath()).removals(), before);

    QProcess uninstaller;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", xvfb.display());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    uninstaller.setProcessEnvironment(environment);
    uninstaller.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    uninstaller.start(QStringLiteral(NORVANE_UNINSTALLER_PROGRAM), {});
    if (!uninstaller.waitForStarted()) {
        ADD_FAILURE() << "the uninstaller did not start";
        return QString();
    }

    QString window;
    const bool shown = QTest::qWaitFor(
        [&] {
            return !(window = tools.xdotool({"search", "--onlyvisible", "--name", "^Norvane for Linux$"}))
                        .isEmpty();
        },
        TestTime::scaled(60000));
    if (!shown) {
        ADD_FAILURE() << "the uninstaller's window did not show";
        return QString();
    }
    window = window.section('\n', 0, 0);
    const QRect frame = [&] {
        const QStringList shape = tools.xdotool({"getwindowgeometry", "--shell", window}).split('\n');
        QMap<QString, int> values;
        for (const QString& line : shape)
            values[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }();
    if (frame.isEmpty()) {
        ADD_FAILURE() << "the window has no frame";
        return QString();
    }
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    const auto capturePage = [&](int page) {
        QImage screen;
        const bool shown = QTest::qWaitFor(
            [&] {
                screen = tools.screen();
                return !screen.isNull() && pageShown(screen, frame) == page;
            },
            TestTime::scaled(60000));
        screen.copy(frame).save(QString(NORVANE_SCREENSHOT_DIR "/uninstaller-on-x-page%1.png").arg(page));
        return shown;
    };
    const auto press = [&](const QString& target, const QString& keys) {
        tools.xdotool({"windowfocus", "--sync", target});
        tools.xdotool(QStringList{"key", "--window", target} + keys.split(' '));
    };
    // The confirmation: a second window of the same title, "No" the default.
    const auto confirm = [&](const QString& keys) {
        QString box;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList found =
                    tools.xdotool({"search", "--onlyvisible", "--name", "^Norvane for Linux$"}).split('\n');
                box = found.size() == 2 ? (found[0] == window ? found[1] : found[0]) : QString();
                return !box.isEmpty();
            },
            TestTime::scaled(60000)));
        press(box, keys);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return tools.xdotool({"search", "--onlyvisible", "--name", "^Norvane for Linux$"}) == window;
            },
            TestTime::scaled(60000)));
    };

    const auto walked = [&] {
        if (!capturePage(1))
            return false;
        press(window, "space");
        confirm("space");
        EXPECT_TRUE(capturePage(1));
        press(window, "space");
        confirm("Tab space");
        if (!capturePage(2))
            return false;
        press(window, "space");
        if (!capturePage(3))
            return false;
        press(window, "space");
        return uninstaller.waitForFinished(60000);
    };
    EXPECT_TRUE(walked());
    EXPECT_EQ(uninstaller.exitCode(), 0);

    world.expectRemovedExactly(before, planned);
    return QString::fromUtf8(uninstaller.readAllStandardError());
}

constexpr const char* kNoTools = "xdotool or xwd is not installed (scripts/bootstrap installs them)";

} // namespace

TEST(UninstallerProgram, KeyPressesWalkThePagesAndTheRunRemovesWhatWasPlanned) {
    const std::optional<QString> trace = walkThePagesAndRun(false);
    if (!trace)
        GTEST_SKIP() << kNoTools;
    EXPECT_FALSE(trace->contains("(failed)")) << qPrintable(*trace);
}

// The last page names the failed steps (the window's test reads it); the program's trace says the
// same of each.
TEST(UninstallerProgram, AStepThatFailsIsNamedAndTheRestOfTheRunIsDone) {
    const std::optional<QString> trace = walkThePagesAndRun(true);
    if (!trace)
        GTEST_SKIP() << kNoTools;
    for (const char* unit : {"norvane-daemon.service", "norvane-webmanagement.service"})
        EXPECT_TRUE(
            trace->contains(QString("Uninstall systemctl --user disable --now %1: systemctl ended with 1: "
                                    "Failed to disable unit: Unit file %1 does not exist. (failed)")
                                .arg(unit)))
            << qPrintable(*trace);
}
