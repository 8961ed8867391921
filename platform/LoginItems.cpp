#include "LoginItems.h"

#include "AtomicFile.h"
#include "DesktopEntry.h"
#include "HostPaths.h"
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kHiddenKey = QStringLiteral("X-Norvane-Hidden");
const QString kEntrySuffix = QStringLiteral(".desktop");

bool failWith(const QString& reason, QString* error) {
    if (error)
        *error = reason;
    return false;
}

// Tab, line feed and carriage return have escapes in an entry; no other control character
// can stand in one.
bool hasUnkeepableControlCharacter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() < 0x20 && c != '\t' && c != '\n' && c != '\r') || c.unicode() == 0x7f;
    });
}

// The program an Exec line starts, as an absolute path; empty when it names none that can be
// found. A relative path other than a bare name would depend on the launcher's folder.
QString programOf(const QString& exec) {
    const std::optional<QStringList> arguments = DesktopEntry::execArguments(exec);
    if (!arguments || arguments->isEmpty() || arguments->first().isEmpty())
        return QString();
    const QString program = arguments->first();
    if (QDir::isAbsolutePath(program))
        return QDir::cleanPath(program);
    if (program.contains('/'))
        return QString();
    return QStandardPaths::findExecutable(program);
}

std::optional<LoginItems::Item> itemOf(const QString& entryPath) {
    const std::optional<DesktopEntry> entry = DesktopEntry::read(entryPath);
    if (!entry || entry->isTrue("Hidden") || entry->value("Type") != QLatin1String("Application"))
        return std::nullopt;
    const QString program = programOf(entry->value("Exec"));
    if (program.isEmpty())
        return std::nullopt;
    return LoginItems::Item{program, entry->isTrue(kHiddenKey), entryPath};
}

// TryExec: once the program is removed (a package removal leaves the user's files alone), the
// desktop passes the entry over instead of failing to start it at every login.
QByteArray entryText(const QString& program, const QString& name, bool hidden) {
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=%1\n"
                       "Exec=%2\n"
                       "TryExec=%3\n"
                       "%4=%5\n")
            .arg(DesktopEntry::escaped(name), DesktopEntry::escaped(DesktopEntry::execArgument(program)),
                 DesktopEntry::escaped(program), kHiddenKey,
                 hidden ? QStringLiteral("true") : QStringLiteral("false"));
    return text.toUtf8();
}

// An entry that is not ours (or that nobody can read) belongs to the user or to another
// program, which may have reasons for it that we cannot see.
bool isForeignEntry(const QString& entryPath) {
    const QFileInfo info(entryPath);
    if (!info.exists() && !info.isSymLink())
        return false;
    const std::optional<DesktopEntry> entry = DesktopEntry::read(entryPath);
    return !entry || !entry->contains(kHiddenKey);
}

} // namespace

QString LoginItems::folder() {
    return HostPaths::configHome() + "/autostart";
}

std::optional<QList<LoginItems::Item>> LoginItems::list(QString* error) {
    const QString autostart = folder();
    const QFileInfo info(autostart);
    if (!info.exists() && !info.isSymLink())
        return QList<Item>();
    const QDir dir(autostart);
    if (!info.isDir() || !dir.isReadable()) {
        failWith(autostart + " cannot be read", error);
        return std::nullopt;
    }
    QStringList names = dir.entryList({"*" + kEntrySuffix}, QDir::Files);
    std::sort(names.begin(), names.end());
    QList<Item> items;
    for (const QString& name : names) {
        if (const std::optional<Item> item = itemOf(dir.filePath(name)))
            items.append(*item);
    }
    return items;
}

bool LoginItems::add(const QString& programPath, bool hidden, QString* error) {
    if (!QDir::isAbsolutePath(programPath) || hasUnkeepableControlCharacter(programPath))
        return failWith("no login item can start " + programPath, error);
    const QString program = QDir::cleanPath(programPath);
    const QString name = QFileInfo(program).fileName();
    if (name.isEmpty())
        return failWith("no login item can start " + programPath, error);
    const std::optional<QList<Item>> items = list(error);
    if (!items)
        return false;
    if (std::any_of(items->cbegin(), items->cend(),
                    [&](const Item& item) { return item.programPath == program; }))
        return true;
    const QString entryPath = folder() + "/" + name + kEntrySuffix;
    if (isForeignEntry(entryPath))
        return failWith(entryPath + " is not one of ours and is left as it is", error);
    if (!PrivateFolder::ensure(folder()))
        return failWith(folder() + " cannot be created", error);
    return AtomicFile::write(entryPath, entryText(program, name, hidden), error);
}

bool LoginItems::remove(const Item& item, QString* error) {
    QFile entry(item.entryPath);
    if (!entry.remove())
        return failWith(item.entryPath + " cannot be deleted: " + entry.errorString(), error);
    return true;
}
