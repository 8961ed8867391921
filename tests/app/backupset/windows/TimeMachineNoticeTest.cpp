/*
 * Checks that one Time Machine notice controller replaces another, that the page it links depends
 * on the brand flag, and that a click on the link opens that page. The link is found by looking
 * for its underline in a picture of the label. A recorder registered with QDesktopServices
 * receives the URL, so no browser starts. The controller is shared between tests, and asking for a
 * new one deletes the one before together with its window.
 */
#include "AppTestApp.h"
#include "NVTimeMachineController.h"
#include "Shots.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands for the browser: the links the notice opens arrive here.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, so it must remain a slot taking a QUrl, in a class
    // known to moc.
    void open(const QUrl& url) { opened << url; }
};

bool isLinkBlue(QRgb pixel) {
    // Pure blue (0, 0, 255) passes; white fails on its red and green, and black on its blue.
    return qBlue(pixel) > 180 && qRed(pixel) < 90 && qGreen(pixel) < 90;
}

// The row of the label with the longest run of blue pixels, and that run's first and last column.
struct BlueRun {
    // The starting values describe an empty run: -1 - 0 + 1 gives length 0, so a single blue pixel
    // already beats it.
    int row = -1;
    int first = 0;
    int last = -1;
    int length() const { return last - first + 1; }
};

BlueRun longestBlueRun(const QImage& image) {
    BlueRun best;
    for (int y = 0; y < image.height(); ++y) {
        int start = -1;
        // One step past the last column closes a run that touches the right edge. With a width of
        // 10 and blue in 7 to 9, x = 10 ends the run and stores 7 and 9.
        for (int x = 0; x <= image.width(); ++x) {
            const bool blue = x < image.width() && isLinkBlue(image.pixel(x, y));
            if (blue && start < 0)
                start = x;
            if (!blue && start >= 0) {
                // Of equally long runs the topmost is kept, so an underline two pixels thick is
                // reported by its upper row.
                if (x - start > best.length())
                    best = {y, start, x - 1};
                start = -1;
            }
        }
    }
    return best;
}

TEST(NVTimeMachineController, ASecondNoticeReplacesTheControllerAndItsWindow) {
    appTestApp();
    TempRoot root;
    QWidget mainWindow;
    mainWindow.show();
    // QPointer turns null when its object is deleted, which lets the test observe the deletion
    // without touching freed memory.
    QPointer<NVTimeMachineController> first = &NVTimeMachineController::sharedTimeMachineController("", true);
    first->loadNib(&mainWindow);
    QPointer<QDialog> firstWindow = first->timeMachineMsgWindow();
    first->loadNib(&mainWindow);
    EXPECT_EQ(first->timeMachineMsgWindow(), firstWindow.data()) << "made once per controller";
    NVTimeMachineController& second = NVTimeMachineController::sharedTimeMachineController("", false);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstWindow.isNull());
    EXPECT_EQ(NVTimeMachineController::sharedController(), &second);
    EXPECT_FALSE(second.isNibLoaded());
    EXPECT_FALSE(second.isNorvaneApplication());
}

TEST(NVTimeMachineController, EachBrandLinksItsOwnShippedDrivePage) {
    const QUrl site("https://www.brand.example");
    EXPECT_EQ(NVTimeMachineController::fleetDropUrl(true, site),
              QUrl("http://www.brand.example/fleetdrop.htm"));
    EXPECT_EQ(NVTimeMachineController::fleetDropUrl(false, site),
              QUrl("https://www.brand.example/tessary-for-windows/tessary_snap.htm"));
    EXPECT_TRUE(NVTimeMachineController::timeMachineMessage2Text(false).startsWith(
        "The Time Machine folder in your Tessary account"));
}

// The link stands blue and underlined in the first message, and a click on it opens the page in
// the browser (here the recorder).
TEST(NVTimeMachineController, TheBlueUnderlinedLinkOpensTheShippedDrivePage) {
    appTestApp();
    TempRoot root;
    UrlRecorder browser;
    QDesktopServices::setUrlHandler("http", &browser, "open");
    QWidget mainWindow;
    mainWindow.resize(700, 500);
    mainWindow.show();
    NVTimeMachineController& notice = NVTimeMachineController::sharedTimeMachineController("", true);
    notice.loadNib(&mainWindow);
    QLabel* message = notice.timeMachineMessage1();
    // The window must be on screen before the label is pictured and clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice.timeMachineMsgWindow(), TestTime::scaled(5000)));
    const QImage shot = Shots::grab(*message, QStringLiteral("time-machine-notice"));
    // Gaps between letters break their blue into short runs, so the longest unbroken one is the
    // underline.
    const BlueRun underline = longestBlueRun(shot);
    ASSERT_GE(underline.length(), 60) << "the underline runs the width of the link";
    // Clicks four pixels above the middle of the underline, among the letters: a run from 20 to
    // 119 in row 30 gives (69, 26).
    QTest::mouseClick(message, Qt::LeftButton, Qt::NoModifier,
                      QPoint((underline.first + underline.last) / 2, underline.row - 4));
    ASSERT_TRUE(QTest::qWaitFor([&browser] { return !browser.opened.isEmpty(); }, TestTime::scaled(5000)));
    EXPECT_EQ(browser.opened.first().scheme(), "http");
    EXPECT_EQ(browser.opened.first().path(), "/fleetdrop.htm");
    // The recorder is a local object, so it is taken off before it goes out of scope.
    QDesktopServices::unsetUrlHandler("http");
    notice.timeMachineOK();
    EXPECT_FALSE(notice.timeMachineMsgWindow()->isVisible());
}

} // namespace

#include "TimeMachineNoticeTest.moc"
