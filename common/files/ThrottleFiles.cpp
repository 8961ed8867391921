/*
 * Finds the throttle files of an account and reads and writes their values through StateTextFile.
 * The static methods turn a user name into a path, and an object built on that path derives the
 * second engine's file and the pause file from its folder. An unusable name gives an empty path,
 * for which the object reads nothing and refuses to write.
 */
#include "ThrottleFiles.h"

#include "StateTextFile.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A user name that could leave its folder names no file.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains('/') && !name.contains(QChar(0));
}

QString accountFile(const char* key, const QString& user) {
    if (!isPlainName(user))
        return QString();
    return QDir::cleanPath(TSLocalizedString(QString::fromLatin1(key)).replace(QLatin1String("%@"), user));
}

// The test for an empty path matters: without it the name would end up in the working directory.
QString besideValueFile(const QString& valueFile, const QString& name) {
    return valueFile.isEmpty() ? QString() : QFileInfo(valueFile).dir().filePath(name);
}

} // namespace

bool ThrottleFiles::isOrkaAccount(const QString& user) {
    const QString marker = accountFile("OrkaUserDetails", user);
    return !marker.isEmpty() && QFileInfo::exists(marker);
}

QString ThrottleFiles::orkaValueFile(const QString& user) {
    return accountFile("BandwidthThrottleFilePathForOrka", user);
}

QString ThrottleFiles::classicValueFile(const QString& user) {
    return accountFile("SchedulerBandwidthThrottleFilePath", user);
}

QString ThrottleFiles::valueFileOf(const QString& user) {
    return isOrkaAccount(user) ? orkaValueFile(user) : classicValueFile(user);
}

// A share of 30 is "30" for an Orka account and "70" for a classic one; a full share of 100 is "0"
// there.
QString ThrottleFiles::rateText(int share, bool orka) {
    return QString::number(orka ? share : fullRate - share);
}

// A failed toInt() gives 0, which lies in the range, so ok must be tested as well.
bool ThrottleFiles::isRate(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 && value <= fullRate;
}

ThrottleFiles::ThrottleFiles(const QString& valueFile) : mValueFile(valueFile) {}

bool ThrottleFiles::exists() const {
    return !mValueFile.isEmpty() && QFileInfo::exists(mValueFile);
}

QString ThrottleFiles::secondEngineFile() const {
    return besideValueFile(mValueFile, QStringLiteral("NVThrottleB.txt"));
}

// Follows the value file this object was built on. For the pause file beside the Orka value file,
// build the object from orkaValueFile(), whatever the kind of account.
QString ThrottleFiles::pauseFile() const {
    return besideValueFile(mValueFile, QStringLiteral("pause.txt"));
}

std::optional<QString> ThrottleFiles::read() const {
    const StateTextFile::Contents contents = StateTextFile::load(mValueFile);
    if (contents.status != StateTextFile::Status::Read)
        return std::nullopt;
    return contents.text;
}

bool ThrottleFiles::holds(const QString& text) const {
    const StateTextFile::Contents copy = StateTextFile::load(secondEngineFile());
    // An absent value file yields an empty optional, which equals no text. The copy has no such
    // guard, so its status is tested before its text is compared.
    return read() == text && copy.status == StateTextFile::Status::Read && copy.text == text;
}

bool ThrottleFiles::write(const QString& text) const {
    if (mValueFile.isEmpty())
        return false;
    const bool first = StateTextFile::write(mValueFile, text);
    // The second write stands before "first" in the condition, so it is made even when the first
    // failed. If just one succeeds the result is false.
    return StateTextFile::write(secondEngineFile(), text) && first;
}

bool ThrottleFiles::writePause(bool paused) const {
    return !mValueFile.isEmpty() && StateTextFile::write(pauseFile(), paused ? "1" : "0");
}

bool ThrottleFiles::isPaused() const {
    // A missing or unreadable pause file loads with an empty text and so counts as not paused.
    return !mValueFile.isEmpty() && StateTextFile::load(pauseFile()).text.trimmed() == QLatin1String("1");
}
