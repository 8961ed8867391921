// The least program the monitor can be measured against: a Qt application with a tray icon, a
// menu of a dozen items and a timer every 10 seconds that reads one small file, as the monitor's
// tick does many times over.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap mark(22, 22);
    mark.fill(Qt::transparent);
    QPainter(&mark).fillRect(4, 4, 14, 14, Qt::darkBlue);
    QMenu menu;
    for (int item = 0; item < 12; ++item)
        menu.addAction(QString("Item %1").arg(item));
    QSystemTrayIcon tray{QIcon(mark)};
    tray.setContextMenu(&menu);
    tray.show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {
        QFile state(QStringLiteral("/proc/self/stat"));
        if (state.open(QIODevice::ReadOnly))
            state.readAll();
    });
    tick.start(10000);
    return application.exec();
}
