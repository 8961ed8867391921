/*
 * Drives the uninstaller window as a person would, clicking buttons found by object name and
 * reading the labels back. One test walks all three pages over a dry run for each brand. The
 * others use the real executor with a fake pkexec, once refusing rights and once with a systemctl
 * that cannot disable the user's units. The way through is the same each time: Continue on page 1,
 * an answer to the confirmation, Uninstall on page 2, then a bounded wait while the event loop
 * carries the run.
 */
#include "TSUninstaller.h"
#include "DryRunRunner.h"
#include "TestTime.h"
#include "UninstallExecutor.h"
#include "UninstallWorld.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kBlue(0x1E, 0x6F, 0xD9);
const QColor kGrey(0xA0, 0xA0, 0xA0);

// A label that is not there gives a marker such as "<no tabTitle>", so the comparison in the test
// fails with the missing name in its message rather than on a null pointer.
QString text(const TSUninstaller& window, const char* name) {
    const QLabel* label = window.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no %1>").arg(name);
}

// The name has to be the object name of an existing button: the result is null otherwise, and
// callers use it unchecked.
QPushButton* button(const TSUninstaller& window, const char* name) {
    return window.findChild<QPushButton*>(name);
}

// Grabs the window, keeps the image for a person to look at, and checks the step dots: blue at
// the page's step, grey at the others.
void checkPage(TSUninstaller& window, int page, const QString& brand) {
    // The ASSERT below leaves only this helper, not the test that called it, so the trace names
    // the page for whatever fails in here.
    SCOPED_TRACE(QString("page %1").arg(page).toStdString());
    const QImage image = window.grab().toImage();
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    image.save(QString(NORVANE_SCREENSHOT_DIR "/uninstaller-%1-page%2.png").arg(brand).arg(page));
    for (int step = 1; step <= 3; ++step) {
        const QLabel* dot = window.findChild<QLabel*>(QString("stepImage%1").arg(step));
        ASSERT_NE(dot, nullptr);
        // The dot's centre is in the dot's own coordinates and the image shows the whole window,
        // so it is mapped first. Using the point directly as a pixel holds while one widget unit
        // is one image pixel.
        const QPoint centre = dot->mapTo(&window, dot->rect().center());
        // Exactly one dot may be blue: on page 2, step 2 is compared with kBlue and steps 1 and 3
        // with kGrey. Comparing the names compares the red, green and blue parts and leaves alpha
        // out.
        EXPECT_EQ(image.pixelColor(centre).name(), (step == page ? kBlue : kGrey).name()) << "step " << step;
    }
    EXPECT_EQ(window.currentPage(), page);
}

// Clicks "Continue" and answers the confirmation with the button of that text.
void continueAnswering(TSUninstaller& window, const QString& answer) {
    // The click must return while the question is still open, since everything below runs after
    // it. A confirmation that blocked in its own event loop would never let this helper reach the
    // answer.
    QTest::mouseClick(button(window, "nextButton"), Qt::LeftButton);
    QMessageBox* confirmation = nullptr;
    // The assignment inside the condition is intended: it keeps the box that was found and ends
    // the wait as soon as the pointer is not null.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (confirmation = window.findChild<QMessageBox*>("confirmation")); },
                        TestTime::scaled(5000)));
    EXPECT_EQ(confirmation->windowTitle(), window.windowTitle());
    // What a person reads names the brand's product for this system, in the title and the question.
    EXPECT_TRUE(confirmation->text().contains("completely remove " + window.windowTitle() + " and all"))
        << qPrintable(confirmation->text());
    EXPECT_FALSE(confirmation->text().contains("Mac")) << qPrintable(confirmation->text());
    const QList<QAbstractButton*> buttons = confirmation->buttons();
    QStringList texts;
    for (QAbstractButton* candidate : buttons)
        texts << candidate->text();
    EXPECT_EQ(texts.size(), 2);
    EXPECT_EQ(confirmation->defaultButton()->text(), "No");
    // The answer is matched against the whole button text. A text that neither button carries
    // clicks nothing, and the wait below then runs out.
    for (QAbstractButton* candidate : buttons) {
        if (candidate->text() == answer)
            QTest::mouseClick(candidate, Qt::LeftButton);
    }
    // A hidden box would still be found as a child, so this waits until it is really gone.
    // Otherwise a second call, as after answering "No", could pick up the old box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QMessageBox*>("confirmation"); },
                                TestTime::scaled(5000)));
}

// Each test runs in a process of its own, with its own application.
class WithApplication {
protected:
    // QApplication keeps references to argc and argv, so both must outlive it. Members are built
    // in the order declared and destroyed in reverse, which is why app comes last.
    int argc = 1;
    // The name has 23 characters and its closing zero makes 24, so a longer name needs a larger
    // array.
    char name[24] = "test_uninstallerwindows";
    char* argv[1] = {name};
    QApplication app{argc, argv};
};

// The application belongs to the fixture, so it exists before the test body makes a window and is
// destroyed only after the body's windows are gone.
class TSUninstallerBrands : public ::testing::TestWithParam<const char*>, protected WithApplication {};
class TSUninstallerWindow : public ::testing::Test, protected WithApplication {};

} // namespace

TEST_P(TSUninstallerBrands, WalksTheThreePagesOverTheDryRun) {
    const QString brand = GetParam();
    const QString product = brand == "norvane" ? "Norvane for Linux" : "Tessary for Linux";
    UninstallWorld world(brand);
    DryRunRunner runner;
    TSUninstaller window(runner, "/usr/bin/norvane-uninstall-helper");
    // Watching from the start means the single signal expected at the end also proves that no
    // earlier click asked to terminate.
    QSignalSpy terminate(&window, &TSUninstaller::terminateRequested);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));

    EXPECT_EQ(window.windowTitle(), product);
    EXPECT_EQ(text(window, "tabTitle"), "Welcome to  " + product + " Uninstaller");
    EXPECT_EQ(text(window, "mApplicationNameField"), product);
    EXPECT_EQ(button(window, "nextButton")->text(), "Continue");
    EXPECT_FALSE(button(window, "previousButton")->isEnabled());
    checkPage(window, 1, brand);

    // "No" must leave the window on page 1 with its button still working, because the next call
    // clicks the same button to get a fresh question.
    continueAnswering(window, "No");
    EXPECT_EQ(window.currentPage(), 1);
    continueAnswering(window, "Yes");
    EXPECT_EQ(text(window, "tabTitle"), "Easy Uninstaller on this computer ");
    EXPECT_EQ(text(window, "mPaneBox1TextField"),
              "Click Uninstall to remove " + product + " from your machine");
    EXPECT_EQ(button(window, "nextButton")->text(), "Uninstall");
    EXPECT_TRUE(button(window, "previousButton")->isEnabled());
    EXPECT_TRUE(window.findChild<QWidget*>("uninstallPaneBox1")->isVisible());
    EXPECT_FALSE(window.findChild<QWidget*>("uninstallPaneBox2")->isVisible());
    checkPage(window, 2, brand);

    QTest::mouseClick(button(window, "nextButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.currentPage() == 3; }, TestTime::scaled(30000)));
    const QProgressBar* bar = window.findChild<QProgressBar*>("uninstallationProgress");
    // The bar must end full, and the text beside it shows the same value with six decimals: 136
    // becomes "136.000000".
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->maximum(), 136);
    EXPECT_EQ(text(window, "uninstallProgressText"), "136.000000");
    EXPECT_EQ(text(window, "mPaneBox2TextField"), "Uninstalling " + product);
    EXPECT_EQ(text(window, "mPaneBox3TextField"), "Successfully Uninstalled " + product);
    EXPECT_FALSE(window.findChild<QPlainTextEdit*>("failedStepsField")->isVisible());
    EXPECT_TRUE(text(window, "otherUsersField").contains("Other users"));
    EXPECT_EQ(text(window, "tabTitle"), "");
    EXPECT_EQ(button(window, "nextButton")->text(), "Close");
    EXPECT_TRUE(button(window, "nextButton")->isEnabled());
    EXPECT_FALSE(button(window, "previousButton")->isEnabled());
    // Reaching page 3 does not show by itself that the runner was used; its record does.
    EXPECT_FALSE(runner.record().isEmpty());
    checkPage(window, 3, brand);

    // One button serves all three pages as Continue, Uninstall and Close, so this third use is the
    // one that asks to terminate.
    QTest::mouseClick(button(window, "nextButton"), Qt::LeftButton);
    EXPECT_EQ(terminate.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Brands, TSUninstallerBrands, ::testing::Values("norvane", "tessary"));

TEST_F(TSUninstallerWindow, RefusedRightsKeepPageTwoWithItsButtonsAndSayWhy) {
    for (const RefusedRights& c : kRefusedRights) {
        SCOPED_TRACE(c.name);
        UninstallWorld world;
        world.fakePkexecRefusing(c);
        // Taken once the world is set up, so a later difference can only come from what the window
        // does.
        const QSet<QString> before = world.snapshot();
        UninstallExecutor executor;
        TSUninstaller window(executor, "/usr/bin/norvane-uninstall-helper");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
        continueAnswering(window, "Yes");
        QTest::mouseClick(button(window, "nextButton"), Qt::LeftButton);
        // Checked straight after the click, with no events processed between. The button has to be
        // off already, or the wait below would see it still enabled and end before the run had
        // answered.
        EXPECT_FALSE(button(window, "nextButton")->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return button(window, "nextButton")->isEnabled(); },
                                    TestTime::scaled(30000)));
        EXPECT_EQ(window.currentPage(), 2);
        EXPECT_TRUE(button(window, "previousButton")->isEnabled());
        EXPECT_TRUE(text(window, "mPaneBox2TextField").contains(c.reason))
            << qPrintable(text(window, "mPaneBox2TextField"));
        EXPECT_EQ(world.snapshot(), before);
    }
}

// systemctl cannot disable the user's units (no user manager, or units it does not know): the run
// goes on, and the last page names both steps with systemctl's words instead of a success.
TEST_F(TSUninstallerWindow, TheLastPageNamesTheStepsThatFailed) {
    UninstallWorld world;
    world.fakePkexecRunning(QStringLiteral(NORVANE_TEST_UNINSTALL_HELPER));
    world.fakeSystemctlWithoutUserUnits();
    UninstallExecutor executor;
    TSUninstaller window(executor, world.helperPath());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestTime::scaled(5000)));
    continueAnswering(window, "Yes");
    QTest::mouseClick(button(window, "nextButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.currentPage() == 3; }, TestTime::scaled(60000)));

    EXPECT_EQ(text(window, "mPaneBox3TextField"),
              "Uninstalled Norvane for Linux, but these steps failed and what they were to remove or stop "
              "may be left:");
    const QPlainTextEdit* failed = window.findChild<QPlainTextEdit*>("failedStepsField");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisible());
    // The field holds one line per failed step, as the step, a colon and the reason, in the order
    // of the run. A line break inside a reason would split it into extra entries here.
    EXPECT_EQ(failed->toPlainText().split('\n'),
              (QStringList{"systemctl --user disable --now norvane-daemon.service: systemctl ended with 1: "
                           "Failed to disable unit: Unit file norvane-daemon.service does not exist.",
                           "systemctl --user disable --now norvane-webmanagement.service: systemctl ended "
                           "with 1: Failed to disable unit: Unit file norvane-webmanagement.service does not "
                           "exist."}));
    // The last argument only goes into the image's file name, here
    // uninstaller-failed-steps-page3.png.
    checkPage(window, 3, "failed-steps");
}
