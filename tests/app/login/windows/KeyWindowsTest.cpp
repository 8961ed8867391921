/*
 * Drives the key choice window and its secure text field with synthetic key, mouse and
 * context-menu events. The fixture renders one state, that of an account with a private key, and
 * focuses the key field. The tests then check which input the field accepts, which signals it
 * holds back, and what the windows report when they are closed or confirmed. State goes in through
 * render and comes back as signals of KeyWindows, so the spies are connected before the input is
 * sent.
 */
#include "KeyWindows.h"
#include "AppTestApp.h"
#include "NVKeyHandlingWindow.h"
#include "NVSecureTextField.h"
#include "Shots.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The custom key is preselected and its fields are open, while the default option is disabled and
// its text grey. The last test checks these settings one by one on the rendered window.
KeyWindowState choiceOfAPrivateKeyAccount() {
    KeyWindowState state;
    state.window = KeyWindowState::Window::KeyChoice;
    state.selected = KeyChoice::Option::Custom;
    state.defaultEnabled = false;
    state.fieldsEnabled = true;
    state.defaultTextGrey = true;
    return state;
}

// Each test gets its own KeyWindows. The field pointer is borrowed from the key choice window's
// children, so it must not be used once TearDown has dropped the windows.
class KeyWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        appTestApp();
        keyWindows = std::make_unique<KeyWindows>("Norvane for Linux");
        keyWindows->render(choiceOfAPrivateKeyAccount());
        field = keyWindows->keyChoiceWindow()->findChild<NVSecureTextField*>("privateKeyField");
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Focus alone is not enough: key handling and focus in Qt also depend on which window is
        // active.
        QApplication::setActiveWindow(keyWindows->keyChoiceWindow());
    }
    void TearDown() override { keyWindows.reset(); }

    std::unique_ptr<KeyWindows> keyWindows;
    NVSecureTextField* field = nullptr;
};

TEST_F(KeyWindowsTest, TheKeyFieldTakesNeitherBlanksNorOptionKeysButAltGrCharacters) {
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Space, Qt::NoModifier, ' ');
    EXPECT_EQ(field->text(), "ab") << "a typed blank does nothing";
    QTest::keyClick(field, Qt::Key_C, Qt::AltModifier);
    QTest::mouseClick(field, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(field->text(), "ab") << "Option with a key or a click does nothing";
    // AltGr arrives as Alt together with GroupSwitch, and the event carries the finished character
    // "@". The field therefore cannot refuse input on the Alt modifier alone, or characters on the
    // third level of a keyboard could not be typed.
    QTest::sendKeyEvent(QTest::Press, field, Qt::Key_Q, QStringLiteral("@"),
                        Qt::AltModifier | Qt::GroupSwitchModifier);
    QTest::sendKeyEvent(QTest::Release, field, Qt::Key_Q, QStringLiteral("@"),
                        Qt::AltModifier | Qt::GroupSwitchModifier);
    EXPECT_EQ(field->text(), "ab@") << "AltGr types its character";
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
}

// What the user types reaches no listener of the field's text, while the field's other signals
// come as a line edit's do; a change the program makes is announced.
TEST_F(KeyWindowsTest, TheKeyFieldTellsNoListenerOfTheTypedKeyButGivesItsOtherSignals) {
    QSignalSpy changed(field, &QLineEdit::textChanged);
    QSignalSpy edited(field, &QLineEdit::textEdited);
    QSignalSpy cursor(field, &QLineEdit::cursorPositionChanged);
    QSignalSpy selection(field, &QLineEdit::selectionChanged);
    QSignalSpy returned(field, &QLineEdit::returnPressed);
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    QTest::keyClicks(field, "secret");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "secre");
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(edited.size(), 0);
    // Six letters move the cursor six times, entries 0 to 5. Backspace then moves it from 6 to 5
    // and Shift+Home from 5 to 0, which makes eight. Shift+Home is also the one step that changes
    // the selection.
    ASSERT_EQ(cursor.size(), 8);
    EXPECT_EQ(cursor.at(6), (QList<QVariant>{6, 5}));
    EXPECT_EQ(cursor.at(7), (QList<QVariant>{5, 0}));
    EXPECT_EQ(selection.size(), 1);
    EXPECT_EQ(returned.size(), 1);
    EXPECT_EQ(finished.size(), 1);

    // Clearing from code is not typing, so textChanged is emitted here, once, although seven
    // editing keys before it emitted nothing.
    field->clear();
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(KeyWindowsTest, ARightClickShowsNoMenu) {
    QTest::mouseClick(field, Qt::RightButton);
    // The menu is also requested by an event marked as coming from the keyboard, so the refusal
    // does not rest on the mouse button alone.
    QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(field, &asked);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(field->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(KeyWindowsTest, TheCloseButtonEndsTheModalRunAndTheLoginHearsIt) {
    QSignalSpy closed(keyWindows.get(), &KeyWindows::closed);
    NVKeyHandlingWindow entry;
    // exec blocks in its own event loop. The close is queued beforehand and runs as soon as that
    // loop turns; without it the test would never return.
    QTimer::singleShot(0, &entry, [&entry] { entry.close(); });
    EXPECT_EQ(entry.exec(), QDialog::Rejected);

    keyWindows->keyChoiceWindow()->close();
    EXPECT_EQ(closed.size(), 1);
    keyWindows->render(KeyWindowState());
    EXPECT_EQ(closed.size(), 1) << "a window the login hides ends nothing";
}

TEST_F(KeyWindowsTest, TheChoiceOfAPrivateKeyAccountOffersOnlyTheCustomKey) {
    NVKeyHandlingWindow* window = keyWindows->keyChoiceWindow();
    const QImage shot = Shots::grab(*window, "key-choice-private-account");
    EXPECT_TRUE(window->findChild<QRadioButton*>("customEnryptionBtn")->isChecked());
    EXPECT_FALSE(window->findChild<QRadioButton*>("defaultEnryptionBtn")->isEnabled());
    const QLabel* grey = window->findChild<QLabel*>("encryptionTxtField1");
    EXPECT_EQ(grey->palette().color(QPalette::WindowText), QColor(Qt::gray));
    EXPECT_EQ(grey->text(), "Norvane for Linux will set an encryption key to encrypt all your data.");
    EXPECT_EQ(window->findChild<QLabel*>("encryptionTxtField3")->palette().color(QPalette::WindowText),
              QColor(Qt::black));
    EXPECT_GT(shot.width(), 100);

    QSignalSpy confirmed(keyWindows.get(), &KeyWindows::keyConfirmed);
    // The signal carries the key first and its repetition second. Both are filled with the same
    // text here, so the check does not tell their order apart.
    field->setText("my key");
    window->findChild<NVSecureTextField*>("privateKeyCofirmField")->setText("my key");
    QTest::mouseClick(window->findChild<QPushButton*>(), Qt::LeftButton);
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed.first(), (QList<QVariant>{"my key", "my key"}));

    KeyWindowState again = choiceOfAPrivateKeyAccount();
    // fieldsCleared works as a counter: a render with a value one higher than the last empties the
    // fields. Rendering the unchanged state would not ask for that.
    ++again.fieldsCleared;
    keyWindows->render(again);
    EXPECT_EQ(field->text(), "");
}

} // namespace
