// The help buttons of the bandwidth controls and of the version-history sheet, clicked on the real
// windows over a logged-in controller, open the brand's page of the installed help book.
#include "HelpPages.h"
#include "HostPaths.h"
#include "LoggedInShell.h"
#include "VersionSheet.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands for the browser: the pages the programs open arrive here.
class PageRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

struct Brand {
    const char* name;
    bool brandA;
};

void PrintTo(const Brand& brand, std::ostream* out) {
    *out << brand.name;
}

class HelpButtons : public testing::TestWithParam<Brand> {
protected:
    void SetUp() override {
        QDesktopServices::setUrlHandler("file", &browser, "open");
        QObject::connect(shell.windows.get(), &AppWindows::actionTriggered, shell.controller,
                         &NorvaneforMacController::performAction);
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    // The page the click opened, relative to the installed resources.
    QString openedPage() const {
        if (browser.opened.size() != 1)
            return QString("%1 pages opened").arg(browser.opened.size());
        return QDir(HostPaths::resourcesFolder()).relativeFilePath(browser.opened.first().toLocalFile());
    }

    LoggedInShell shell{GetParam().brandA ? "norvane" : "tessary", false, false};
    PageRecorder browser;
};

TEST_P(HelpButtons, EachOpensItsPageOfTheBrandsBook) {
    shell.main().show();
    auto* bandwidth = shell.main().findChild<QPushButton*>("BandwidthHelpButton");
    ASSERT_NE(bandwidth, nullptr);
    QTest::mouseClick(bandwidth, Qt::LeftButton);
    EXPECT_EQ(openedPage(), HelpPages::relativePath(HelpPages::Page::Bandwidth, GetParam().brandA));

    browser.opened.clear();
    VersionSheet sheet;
    shell.windows->showVersionSheet(sheet);
    QPushButton* versions = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* button = window->findChild<QPushButton*>("VersionHistoryHelpButton"))
            versions = button;
    ASSERT_NE(versions, nullptr);
    QTest::mouseClick(versions, Qt::LeftButton);
    EXPECT_EQ(openedPage(), HelpPages::relativePath(HelpPages::Page::VersionHistory, GetParam().brandA));
}

INSTANTIATE_TEST_SUITE_P(Brands, HelpButtons,
                         testing::Values(Brand{"Norvane", true}, Brand{"Tessary", false}),
                         [](const testing::TestParamInfo<Brand>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

#include "HelpButtonsTest.moc"
