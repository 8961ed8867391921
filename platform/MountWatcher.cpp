#include "MountWatcher.h"

#include <QSet>
#include <QSocketNotifier>

namespace {

QString unescaped(const QByteArray& field) {
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                text.append(char(code));
                i += 3;
                continue;
            }
        }
        text.append(field[i]);
    }
    return QString::fromUtf8(text);
}

} // namespace

MountWatcher::MountWatcher(const QString& mountTable, QObject* parent) : QObject(parent), mTable(mountTable) {
    if (!mTable.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    mMountPoints = parseMountPoints(mTable.readAll());
    mNotifier = new QSocketNotifier(mTable.handle(), QSocketNotifier::Exception, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &MountWatcher::reread);
}

QStringList MountWatcher::parseMountPoints(const QByteArray& table) {
    QStringList points;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            points << unescaped(fields.at(4));
    }
    return points;
}

// Reading the table from its start also clears the condition, so the next change signals again.
void MountWatcher::reread() {
    mTable.seek(0);
    const QStringList now = parseMountPoints(mTable.readAll());
    const QSet<QString> before(mMountPoints.begin(), mMountPoints.end());
    const QSet<QString> after(now.begin(), now.end());
    QStringList mounted;
    QStringList unmounted;
    for (const QString& point : now)
        if (!before.contains(point))
            mounted << point;
    for (const QString& point : std::as_const(mMountPoints))
        if (!after.contains(point))
            unmounted << point;
    mMountPoints = now;
    if (!mounted.isEmpty() || !unmounted.isEmpty())
        emit mountsChanged(mounted, unmounted);
}
