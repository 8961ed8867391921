/*
 * Builds the account object from the login-details file: the user name is checked first, then the
 * folders and the machine name are derived from it, and the filled fields are moved into the
 * object. The machine name comes from up to three sources tried in turn, each passed through
 * getRemoteFolderName. A null result there means "try the next source", so the difference between
 * null and empty strings matters throughout.
 */
#include "WMUser.h"

#include "ComputerName.h"
#include "FolderNameRule.h"
#include "HostPaths.h"
#include "LogWritter.h"
#include "LoginDetails.h"
#include "MultipleMacState.h"
#include "PathTemplate.h"
#include "ResourceFilePath.h"

#include <QDir>
#include <QStringList>

#include <utility>

namespace {

const QString kRemovedCharacters = QStringLiteral("$%^`~!#&*()[]?;<>\u2019 ,.-@'\"/\\|+");

void trace(const QString& message) {
    LogWritter::SharedLogWritter().WriteLogMessage(message, true);
}

} // namespace

WMUser::WMUser(Fields fields) : mFields(std::move(fields)) {}

std::optional<WMUser> WMUser::LoadUserInfo(const QString& userInfoFile) {
    const LoginDetails::Details details = LoginDetails(userInfoFile).read();
    const QString userName = details.norvaneUsername();
    // The user name becomes the last component of both folder paths below, so it must be a plain
    // name before they are built.
    if (details.isEmpty() || !PathTemplate::isPlainName(userName)) {
        trace("No account to serve in the login details " + userInfoFile);
        return std::nullopt;
    }
    const ResourceFilePath& resources = ResourceFilePath::SharedResourceFilePath();
    Fields fields;
    fields.userName = userName;
    fields.password = details.norvanePassword();
    fields.rootUserFolder = QDir::cleanPath(resources.AppRootPath() + "/" + userName);
    fields.userFolder = QDir::cleanPath(resources.AppUserPath() + "/" + userName);
    fields.userInfoFile = userInfoFile;
    fields.userInfo = details.values();
    fields.mpcName = LoadConfigureMPC(userName);
    return WMUser(std::move(fields));
}

QString WMUser::LoadConfigureMPC(const QString& userName) {
    const MultipleMacState state(ResourceFilePath::SharedResourceFilePath().MPCNameFile());
    const QString stored = state.entryFor(userName).folderName;
    // An empty stored name is turned into a null one, because only null makes the search go on to
    // the computer's name.
    QString name = getRemoteFolderName(stored.isEmpty() ? QString() : stored);
    if (name.isNull()) {
        const QString computer = ComputerName::name();
        name = getRemoteFolderName(computer.isEmpty() ? QString() : computer);
        trace(QString("<nil==mpcName>[%1] %2").arg(computer, name));
        if (name.isNull()) {
            name = getRemoteFolderName(HostPaths::userName());
            trace(QString("<CopyMachineName>[%1] %2").arg(HostPaths::userName(), name));
        }
    }
    trace("Host name used " + name);
    return name + "__MAC";
}

QString WMUser::getRemoteFolderName(const QString& name) {
    if (name.isNull())
        return QString();
    // split() returns at least one word even for an empty text, so last() is valid.
    QStringList words = name.split(' ');
    if (words.last().startsWith('(') && words.last().endsWith(')')) {
        words.removeLast();
        // Drops the empty words that doubled spaces leave behind: "Mac  mini (2)" goes on to the
        // cleaning as "Mac mini". This happens only when a bracketed last word was found.
        words.removeAll(QString());
    }
    const QString cleaned = FolderNameRule::cleaned(words.join(' '), kRemovedCharacters);
    // A name that cleans down to nothing is returned as empty but not null, which keeps it apart
    // from a missing name.
    return cleaned.isEmpty() ? QStringLiteral("") : cleaned;
}
