#include "TSLogger.h"

#include "BrandIdentity.h"
#include "Clock.h"
#include "DateFormat.h"
#include "FileFunctions.h"
#include "HostPaths.h"
#include "TSLocalizedString.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr qsizetype displayedCharacters = 20480;

struct RegisteredUserNames {
    std::mutex lock;
    std::shared_ptr<const TSLoggerUserNames> names;
};

RegisteredUserNames& registeredUserNames() {
    static RegisteredUserNames instance;
    return instance;
}

std::shared_ptr<const TSLoggerUserNames> userNames() {
    RegisteredUserNames& registered = registeredUserNames();
    std::lock_guard locker(registered.lock);
    return registered.names;
}

QString typeWord(int type) {
    static const QString words[] = {"Information", "Success", "Error", "Warning"};
    // The codes are a caller's contract; a wrong one must not cost the message.
    return type >= 0 && type < 4 ? words[type] : words[TSLogger::Information];
}

void logDirectTrace(const QString& key, const std::optional<QString>& message) {
    if (message)
        writeToFile(TSLocalizedString(key), TSLogger::directTraceEntry(*message));
}

void logDirectSession(const QString& key, const std::optional<QString>& message) {
    if (message)
        TSLogger::logMsg(*message, TSLogger::Information, TSLocalizedString(key));
}

} // namespace

void TSLogger::logMsg(const QString& message, int type, const QString& path) {
    writeToFile(path, sessionLine(type, message));
}

void TSLogger::logInfoToFile(const QString& path, const QString& message) {
    logMsg(message, Information, path);
}

void TSLogger::logSuccessToFile(const QString& path, const QString& message) {
    logMsg(message, Success, path);
}

void TSLogger::logErrorToFile(const QString& path, const QString& message) {
    logMsg(message, Error, path);
}

void TSLogger::logWarningToFile(const QString& path, const QString& message) {
    logMsg(message, Warning, path);
}

void TSLogger::writeSessionLog(const QString& message, const QString& path) {
    logMsg(message, Information, path);
}

void TSLogger::logTessarySession(const std::optional<QString>& message) {
    logDirectSession("InteractiveSessionLog", message);
}

void TSLogger::logDaemonSession(const std::optional<QString>& message) {
    logDirectSession("ScheduledBackupLog", message);
}

void TSLogger::logInteractiveTrace(const std::optional<QString>& message) {
    logDirectTrace("InteractiveTraceFilePath", message);
}

void TSLogger::logMonitorTrace(const std::optional<QString>& message) {
    logDirectTrace("MonitorTraceFilePath", message);
}

void TSLogger::logDaemonTrace(const std::optional<QString>& message) {
    logDirectTrace("DaemonTraceFilePath", message);
}

QString TSLogger::constructSessionFileNameforOperarion(int operation) {
    static const char* const words[] = {"Backup",         "Restore",        "Schedule",         "Delete",
                                        "Automatic_Sync", "Sync",           "Put_Back",         "Empty_Trash",
                                        "Rename",         "Delete_Forever", "Continuous_Backup"};
    if (operation < 1 || operation > int(std::size(words)))
        return QString();
    return QString::fromLatin1(words[operation - 1]) + DateFormat::format(Clock::now(), " %m-%d-%Y-%H-%M-%S");
}

QString TSLogger::getUTT8StringFromFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    // A log is mostly one byte a character: its end is read as long as the characters shown, and
    // when those bytes hold fewer, the bytes before them that the missing characters can take at
    // most (three for each UTF-16 unit). However long the log is, only its end is read.
    const qint64 size = file.size();
    qint64 readFrom = size;
    qint64 wanted = qint64(displayedCharacters) + 3;
    QByteArray bytes;
    QString text;
    for (;;) {
        const qint64 from = std::max<qint64>(0, size - wanted);
        if (!file.seek(from))
            return QString();
        const QByteArray before = file.read(readFrom - from);
        bytes.prepend(before);
        readFrom = from;
        // The cut may fall inside a character: its remaining bytes are left out.
        qsizetype first = 0;
        while (readFrom > 0 && first < bytes.size() && first < 3 && (quint8(bytes.at(first)) & 0xC0) == 0x80)
            ++first;
        // A damaged byte shows as a replacement character instead of hiding the whole log.
        text = QString::fromUtf8(bytes.constData() + first, bytes.size() - first);
        if (readFrom == 0 || before.isEmpty() || text.size() >= displayedCharacters)
            break;
        wanted += (displayedCharacters - text.size()) * 3 + 3;
    }
    if (text.size() <= displayedCharacters)
        return text;
    qsizetype start = text.size() - displayedCharacters;
    // Never begin with the second half of a character outside the basic plane.
    if (text.at(start).isLowSurrogate())
        ++start;
    return text.mid(start);
}

QString TSLogger::scheduledBackupErrorLogPath() {
    return HostPaths::mapMacPath("/Library/Application Support/NorvaneforMac/Logs/ErrorLog.txt");
}

QString TSLogger::getErrorLogContentForScheduledBackup() {
    return getUTT8StringFromFile(scheduledBackupErrorLogPath());
}

void TSLogger::writeErrorMessageForScheduledBackup(const QString& message) {
    logMsg(message, Error, scheduledBackupErrorLogPath());
}

void TSLogger::clearErrorLogForScheduledBackup() {
    QFile::remove(scheduledBackupErrorLogPath());
}

QString TSLogger::actualUserName() {
    const auto names = userNames();
    return names ? names->currentNorvaneUserName() : QString();
}

QString TSLogger::mappedUserName() {
    const auto names = userNames();
    return names ? names->currentTessaryUserName() : QString();
}

void TSLogger::setUserNames(std::shared_ptr<const TSLoggerUserNames> names) {
    RegisteredUserNames& registered = registeredUserNames();
    std::lock_guard locker(registered.lock);
    registered.names = std::move(names);
}

void TSLogger::clearUserNames(const TSLoggerUserNames* names) {
    RegisteredUserNames& registered = registeredUserNames();
    std::lock_guard locker(registered.lock);
    if (registered.names.get() == names)
        registered.names.reset();
}

QString TSLogger::sessionLine(int type, const QString& message) {
    return rewrittenLine(typeWord(type) + " : " + dateText() + " : " + message + " \n");
}

// Each entry ends its own line, so that a trace log reads one entry a line; a message that brings
// its own line break at the end gets no empty line after it.
QString TSLogger::directTraceEntry(const QString& message) {
    return bufferedTraceLine(message);
}

QString TSLogger::bufferedTraceLine(const QString& message) {
    qsizetype end = message.size();
    while (end > 0 && (message.at(end - 1) == u'\n' || message.at(end - 1) == u'\r'))
        --end;
    return rewrittenLine(dateText() + " : " + message.first(end) + " \n");
}

// A run writes thousands of lines a second and the text changes once a minute: each thread keeps
// the text of its last minute, and of the zone it was written in.
QString TSLogger::dateText() {
    struct Written {
        qint64 minute = 0;
        std::optional<std::string> zone;
        QString text;
    };
    thread_local std::optional<Written> last;
    const QDateTime now = Clock::nowUtc();
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    // Read as the C library reads it for the local time, without Qt's lock on the environment,
    // which the other threads' lookups of the configuration keep busy.
    const char* zone = std::getenv("TZ");
    const bool sameZone = zone ? last && last->zone && *last->zone == zone : last && !last->zone;
    if (!last || last->minute != minute || !sameZone)
        last = Written{minute, zone ? std::optional<std::string>(zone) : std::nullopt,
                       DateFormat::format(now, "%a %b %d %Y %I:%M %p")};
    return last->text;
}

QString TSLogger::rewrittenLine(const QString& line) {
    QString rewritten = line;
    if (const auto names = userNames()) {
        const QString mapped = names->currentTessaryUserName();
        if (!mapped.isEmpty())
            rewritten.replace(mapped, names->currentNorvaneUserName(), Qt::CaseInsensitive);
    }
    // Most lines hold no "::" at all, which a plain search tells far quicker than one that
    // ignores case.
    if (rewritten.contains(QStringLiteral("::")) && BrandIdentity::isNorvaneApplication())
        rewritten.replace("::tessary", "::norvane", Qt::CaseInsensitive);
    return rewritten;
}
