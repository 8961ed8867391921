// The proxy window as the user fills it in: a port or an address the proxy cannot be reached at
// is refused over the window with the field's own text, nothing is saved, and the window stays for
// the correction; the corrected form is saved.
#include "ProxyWindow.h"
#include "AppTestApp.h"
#include "PropertyList.h"
#include "ProxyController.h"
#include "Shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test works on a settings file in its own temporary folder, which does not exist until a
// save succeeds. That makes the file's absence proof that a refusal stored nothing.
class ProxyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<ProxyWindow>(controller, QStringLiteral("Norvane for Linux"));
        window->showSettings();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Types the text over the field's contents, as a user who selects it all first.
    void typeInto(const char* field, const QString& text) {
        auto* edit = window->findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setFocus();
        edit->selectAll();
        // Backspace removes the whole selection, and on an empty field it does nothing, so the
        // helper works for the first case as well as for later ones that find old text.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    void clickSave() {
        auto* save = window->findChild<QPushButton*>("SaveSetting");
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
    }

    QString settingsPath() const { return folder.filePath("ProxySetting.plist"); }

    // The order of these members matters. The application must exist before any widget, the folder
    // before the controller whose path is taken from it, and the controller before the window that
    // is built on it. Destruction runs the other way round, so the window goes first.
    QApplication& application = appTestApp();
    QTemporaryDir folder;
    ProxyController controller = ProxyController::initWithProxySettingFilePath(settingsPath());
    std::unique_ptr<ProxyWindow> window;
};

TEST_F(ProxyWindowTest, AnUnreachableProxyIsRefusedInTheWindowAndNothingIsSaved) {
    // Switching the proxy on unlocks the address field; a disabled field would ignore the typing
    // below.
    QTest::mouseClick(window->findChild<QCheckBox*>("mProxyEnable"), Qt::LeftButton);
    ASSERT_TRUE(window->findChild<QLineEdit*>("mProxyAddress")->isEnabled());
    // Each case has a single fault, so the alert's text shows which field was blamed. 65536 is the
    // first value past the highest port, 65535, and 0 lies just below the lowest usable one.
    const struct {
        const char* name;
        QString address;
        QString port;
        QString alert;
    } cases[] = {
        {"a port that is no number", "127.0.0.1", "31x8", "Enter the proxy port."},
        {"a port beyond 65535", "127.0.0.1", "65536", "Enter the proxy port."},
        {"a port of 0", "127.0.0.1", "0", "Enter the proxy port."},
        {"a host with a blank", "proxy example.net", "3128", "Enter the proxy address."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        typeInto("mProxyAddress", c.address);
        typeInto("mProxyPort", c.port);
        clickSave();
        QMessageBox* alert = nullptr;
        // The wait keeps the event loop running until the alert appears among the window's
        // children, and the assignment inside the lambda hands the pointer out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = window->findChild<QMessageBox*>("ProxyAlert")); }));
        EXPECT_EQ(alert->text(), c.alert);
        EXPECT_EQ(alert->windowTitle(), "Norvane for Linux");
        Shots::grab(*alert, "proxy-refusal-" + QString(c.name).replace(' ', '-'));
        EXPECT_FALSE(QFile::exists(settingsPath()));
        QTest::mouseClick(alert->findChild<QPushButton*>("OK"), Qt::LeftButton);
        // The old alert must be gone before the next case begins, or that case would find it and
        // compare the wrong text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QMessageBox*>("ProxyAlert"); }));
        EXPECT_TRUE(window->isVisible()) << "the window stays for the correction";
    }

    typeInto("mProxyAddress", "proxy.example.net");
    typeInto("mProxyPort", "3128");
    clickSave();
    EXPECT_FALSE(window->isVisible());
    // The file is read back independently of the controller, and the address and port must match
    // what was typed.
    const QVariantMap saved = PropertyList::readDictionary(settingsPath());
    EXPECT_EQ(saved.value("ProxyAddress").toString(), "proxy.example.net");
    EXPECT_EQ(saved.value("ProxyPort").toString(), "3128");
}

} // namespace
