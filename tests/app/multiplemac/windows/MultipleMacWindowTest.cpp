/*
 * Drives two widgets of the multiple-computer choice and checks what they show and what they emit.
 * Both tests look child widgets up by object name, feed the widget through prepare() or render(),
 * then click and read state and signal counts back. Both begin with appTestApp(), because Qt needs
 * its application object before the first widget is built.
 */
#include "MultipleMacWindow.h"
#include "AppTestApp.h"
#include "MultipleMacMessageView.h"
#include "Shots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(MultipleMacWindow, WithoutOtherComputersTheListIsDisabledAndOnlyTheChosenFieldIsEnabled) {
    appTestApp();
    MultipleMacWindow window;
    window.prepare("DESK_MAC", {});
    window.show();
    auto* list = window.findChild<QRadioButton*>("machineNamesListRadioBtn");
    auto* machines = window.findChild<QComboBox*>("machineNamesPopupButton");
    auto* name = window.findChild<QLineEdit*>("machineNameField");
    auto* other = window.findChild<QRadioButton*>("chooseOtherNameRadioBtn");
    auto* typed = window.findChild<QLineEdit*>("enterMultipleMacFolderNameField");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(machines->currentText(), "No machines list");
    EXPECT_FALSE(machines->isEnabled());
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(name->toolTip(), "DESK_MAC");
    EXPECT_EQ(window.choice(), MultipleMacChoice::ComputerName);
    const QImage shot = Shots::grab(window, "multiple-mac-window-no-machines");
    EXPECT_EQ(shot.size(), window.size());

    other->click();
    EXPECT_FALSE(name->isEnabled());
    EXPECT_TRUE(typed->isEnabled());
    typed->setText("Studio");
    // The spy has to exist before the click: it records only signals emitted after its
    // construction.
    QSignalSpy proceeded(&window, &MultipleMacWindow::proceedRequested);
    // The button is picked by position, as the last QPushButton among the window's children, so a
    // push button added behind it would take this click instead.
    window.findChildren<QPushButton*>().last()->click();
    ASSERT_EQ(proceeded.count(), 1);
    EXPECT_EQ(proceeded.first().at(1).toString(), "Studio");

    // The same window is prepared a second time: one other computer is enough to enable the list,
    // and the "Studio" typed earlier must be gone.
    window.prepare("DESK_MAC", {"OFFICE_MAC"});
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(machines->currentText(), "Machines list");
    EXPECT_TRUE(typed->text().isEmpty());
}

// The heading asks, by its button or a double click, and the area folds only when told to: the
// controller keeps whether it is folded.
TEST(MultipleMacMessageView, TheHeadingAsksAndTheAreaFoldsWhenToldTo) {
    appTestApp();
    MultipleMacMessageView area;
    area.render(MultipleMacChoice::message(true, "DESK_MAC"));
    area.resize(520, 80);
    area.show();
    auto* folder = area.findChild<QLabel*>("multipleMacFolderNameField");
    EXPECT_EQ(folder->text(), "'DESK_MAC' folder");
    EXPECT_EQ(folder->toolTip(), "DESK_MAC");
    EXPECT_FALSE(area.findChild<QPushButton*>("multipleMacMsgButton")->isVisible());
    Shots::grab(area, "multiple-mac-message-expanded");
    // Measured while the area is still unfolded, as the reference for the folded height below.
    const int expandedHeight = area.sizeHint().height();

    QSignalSpy asked(&area, &MultipleMacMessageView::toggleRequested);
    area.headingButton()->click();
    const QPoint middle = area.heading()->rect().center() + QPoint(60, 0);
    QTest::mouseClick(area.heading(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(asked.count(), 1) << "a single click on the heading asks nothing";
    QTest::mouseDClick(area.heading(), Qt::LeftButton, {}, middle);
    // One request from the button and one from the double click make 2, and neither has folded the
    // area.
    EXPECT_EQ(asked.count(), 2);
    EXPECT_FALSE(area.isCollapsed());

    area.setCollapsed(true);
    EXPECT_EQ(area.headingButton()->property("imageName").toString(), "nvm_expand");
    EXPECT_FALSE(area.findChild<QWidget*>("multipleMacMsgView")->isVisible());
    EXPECT_LT(area.sizeHint().height(), expandedHeight);
    Shots::grab(area, "multiple-mac-message-collapsed");
    area.setCollapsed(false);
    EXPECT_EQ(area.headingButton()->property("imageName").toString(), "nvm_collapse");

    area.render(MultipleMacChoice::message(false, QString()));
    EXPECT_EQ(area.findChild<QLabel*>("multipleMacMsgField")->text(),
              "Multiple Computer Backup is not configured");
    // The label found before the first render() is still used here, so render() has to keep its
    // labels and not build new ones.
    EXPECT_FALSE(folder->isVisible());
    EXPECT_TRUE(area.findChild<QPushButton*>("multipleMacMsgButton")->isVisible());
}

} // namespace
