/*
 * Builds the tray menu inside the test process, once per brand, and holds it against the
 * controller it is made from. The controller's menu model gives the expected titles, the tray
 * turns them into actions, and both lists must agree in length and order. The popup is then
 * rendered to an image that must be plausibly tall before it is saved.
 */
#include "DistributedNotificationCenter.h"
#include "MonitorTray.h"
#include "NorvaneMonitorController.h"
#include "TempRoot.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The brand's tray menu drawn on the offscreen platform, saved for a person to look at.
class MonitorMenuShot : public testing::TestWithParam<const char*> {
protected:
    MonitorMenuShot() : root(GetParam()) {}

    // QApplication keeps references to argc and argv, so these members stand before app and
    // outlive it.
    int argc = 1;
    char name[20] = "test_monitorwindows";
    char* argv[1] = {name};
    TempRoot root;
    QApplication app{argc, argv};
};

TEST_P(MonitorMenuShot, TheMenuShowsTheBrandsItemsInOrder) {
    // No bus: the notifications are handed straight to the controller.
    DistributedNotificationCenter center{QDBusConnection(QString())};
    NorvaneMonitorController controller(center, QDBusConnection(QString()));
    // Comes before the tray is built, so that the actions read below include the added item.
    controller.addCdpItem();
    MonitorTray tray(controller);
    QMenu& menu = tray.menu();
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), controller.menu().items().size());
    for (qsizetype i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i]->text(), controller.menu().items()[i].title) << i;
    // Index 5 is the sixth entry: norvane must have the added title there, and tessary must not.
    const bool brandA = QString(GetParam()) == "norvane";
    EXPECT_EQ(actions[5]->text() == NorvaneMonitorController::kContinuousProtectionTitle, brandA);
    menu.popup(QPoint(0, 0));
    const QImage shot = menu.grab().toImage();
    menu.hide();
    ASSERT_FALSE(shot.isNull());
    // Guards against a collapsed drawing: twelve actions, for instance, need more than 120 pixels.
    EXPECT_GT(shot.height(), actions.size() * 10);
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QString(NORVANE_SCREENSHOT_DIR) + "/monitor-menu-" + GetParam() + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Brands, MonitorMenuShot, testing::Values("norvane", "tessary"));

} // namespace
