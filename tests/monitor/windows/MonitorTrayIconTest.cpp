#include "DistributedNotificationCenter.h"
#include "KitImages.h"
#include "MonitorTray.h"
#include "NorvaneMonitorController.h"
#include "PathTemplate.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "TempRoot.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

void writeDictionary(const QString& file, const QVariantMap& values) {
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(PropertyList::write(file, values));
}

QString userFile(int index, const QString& user) {
    return QDir::cleanPath(
        PathTemplate::fill(NorvaneMonitorController::pathForApplicationFile(index), {user}));
}

QImage comparable(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The icon at both sizes on a light and on a dark panel, and under them the small one four times
// and the large one twice as large, for a person to look at.
void saveShot(const QIcon& icon, const QString& name) {
    const int side = 200;
    QImage shot(2 * side, 152, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shot);
    const QColor panels[] = {QColor(236, 236, 236), QColor(48, 48, 48)};
    for (int panel = 0; panel < 2; ++panel) {
        const int left = panel * side;
        painter.fillRect(QRect(left, 0, side, shot.height()), panels[panel]);
        painter.drawPixmap(left + 8, 19, icon.pixmap(22, 22));
        painter.drawPixmap(left + 38, 8, icon.pixmap(44, 44));
        painter.drawImage(QRect(left + 8, 60, 88, 88), icon.pixmap(22, 22).toImage());
        painter.drawImage(QRect(left + 104, 60, 88, 88), icon.pixmap(44, 44).toImage());
    }
    painter.end();
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QString(NORVANE_SCREENSHOT_DIR) + "/monitor-tray-" + name + ".png"));
}

struct TrayIconCase {
    const char* name;
    // The quota left after the monitor's tick, in megabytes; none leaves the quota unread.
    std::optional<double> left;
    QString image;
};

class MonitorTrayIcon : public testing::TestWithParam<TrayIconCase> {
protected:
    int argc = 1;
    char name[20] = "test_monitorwindows";
    char* argv[1] = {name};
    TempRoot root{"norvane"};
    QApplication app{argc, argv};
};

// The tray shows the kit's drawing of the brand, and its upgrade variant once the quota is spent,
// at the panel's size and at twice that size, never the plain mark drawn for a missing image.
TEST_P(MonitorTrayIcon, TheTrayShowsTheKitsImageAtBothSizes) {
    DistributedNotificationCenter center{QDBusConnection(QString())};
    NorvaneMonitorController controller(center, QDBusConnection(QString()));
    MonitorTray tray(controller);
    controller.start(root.path("bin/norvane-monitor"));
    if (const std::optional<double> left = GetParam().left) {
        writeDictionary(NorvaneMonitorController::pathForApplicationFile(
                            NorvaneMonitorController::kLastUserLoginDetailsFilePath),
                        {{"NorvaneUsername", "alice"}, {"Username", "alice"}});
        writeDictionary(userFile(NorvaneMonitorController::kUserDetailsPath, "alice"),
                        {{QuotaFile::kTotalQuotaSize, QuotaFile::storedFigure(100 + *left)},
                         {QuotaFile::kUsedQuotaSize, QuotaFile::storedFigure(100)}});
        controller.tick();
    }
    ASSERT_EQ(controller.iconName(), GetParam().image);

    const QIcon icon = tray.trayIcon().icon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(22, 22))) << GetParam().name;
    EXPECT_TRUE(icon.availableSizes().contains(QSize(44, 44))) << GetParam().name;
    for (const auto& [side, file] :
         {std::pair{22, GetParam().image}, std::pair{44, GetParam().image + "@2x"}}) {
        const QImage expected = comparable(KitImages::imageNamed(file));
        ASSERT_EQ(expected.size(), QSize(side, side)) << file.toStdString();
        EXPECT_EQ(comparable(icon.pixmap(side, side).toImage()), expected) << file.toStdString();
        // A dark shape on a clear ground with the arrow cut out of it: the panel shows through the
        // corner and the arrow, the cloud's left puff is opaque and dark.
        const auto at = [&](int x, int y) { return expected.pixel(side * x / 22, side * y / 22); };
        EXPECT_EQ(qAlpha(at(0, 0)), 0) << file.toStdString();
        EXPECT_EQ(qAlpha(at(12, 9)), 0) << file.toStdString();
        EXPECT_EQ(qAlpha(at(7, 11)), 255) << file.toStdString();
        EXPECT_LT(qGray(at(7, 11)), 80) << file.toStdString();
    }
    saveShot(icon, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Icons, MonitorTrayIcon,
                         testing::Values(TrayIconCase{"normal", std::nullopt, "NorvaneMenuIcon"},
                                         TrayIconCase{"normal-with-quota-left", 500, "NorvaneMenuIcon"},
                                         TrayIconCase{"upgrade", 5, NorvaneMonitorController::kUpgradeIcon}),
                         [](const testing::TestParamInfo<TrayIconCase>& info) {
                             return QString(info.param.name).replace('-', '_').toStdString();
                         });

} // namespace
