/*
 * Builds the transfer tool's command line for an upload, runs the tool and turns its outcome into
 * 0 or -1. The setters fill the account, path and flag fields, arguments() makes the list from
 * them, and RunNVORKACommand runs it, one run at a time per object. For accounts with mIsOrkauser
 * set and no default key, a key file is written before the run and removed after it. The running
 * command is shared under a lock so that another thread can reach it.
 */
#include "Backup.h"

#include "NVCommandExcecuter.h"
#include "ProxyController.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace {

// The folder part of a path, as the tool expects it for "--temp=": "/a/b" for "/a/b/list.txt",
// "/" for "/list.txt", "" for a bare name.
QString folderOf(QString path) {
    // Trailing slashes are dropped first, so "/a/b/" gives "/a"; a lone "/" is kept.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QStringLiteral("");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// The list file holds one path a line, so a name with a line break would be read as two paths.
bool isListableName(const QString& path) {
    return !path.contains('\n') && !path.contains('\r') && !path.contains(QChar(0));
}

// The user's proxy settings; the tool gets the proxy password in its environment only.
ProxyController userProxy() {
    return ProxyController::initWithProxyDetailsFilePath(QDir::cleanPath(TSLocalizedString("ProxySetting")));
}

} // namespace

Backup::Backup(const QString& tessaryExecutorPath, const QString& userName, const QString& password,
               const QString& port, const QString& serverIP, const QString& errorFiles,
               const QString& backupSetPath, const QString& serverPath, bool isSSL, bool isOrkaUser,
               bool isDefaultKey, const QString& privateKeyPath) {
    SetPort(port);
    SetServerIP(serverIP);
    SetUserName(userName);
    SetPassword(password);
    SetBackupSetPath(backupSetPath);
    SetErrorFiles(errorFiles);
    SetTessaryExecutorPath(tessaryExecutorPath);
    SetIsUseSSL(isSSL);
    SetServerPath(serverPath);
    SetOrkaUser(isOrkaUser);
    SetDefaultKeyFlag(isDefaultKey);
    // Has to come after the user name, mIsOrkauser and the default-key flag are set, because all
    // three decide whether a key file is made and for whom.
    SetPrivateKeyPath(privateKeyPath);
    setUploadLogFlag(true);
    setThumbnailUploadFlag(false);
}

Backup::~Backup() = default;

void Backup::SetPort(const QString& port) {
    mPort = port;
}
QString Backup::Port() const {
    return mPort;
}
void Backup::SetServerIP(const QString& serverIP) {
    mServerIP = serverIP;
}
QString Backup::ServerIP() const {
    return mServerIP;
}
void Backup::SetUserName(const QString& userName) {
    mUserName = userName;
}
QString Backup::UserName() const {
    return mUserName;
}
void Backup::SetPassword(const QString& password) {
    mPassword = password;
}
QString Backup::Password() const {
    return mPassword;
}
void Backup::SetBackupSetPath(const QString& path) {
    mBackupSetPath = path;
}
QString Backup::BackupSetPath() const {
    return mBackupSetPath;
}
void Backup::SetErrorFiles(const QString& path) {
    mErrorFiles = path;
}
QString Backup::ErrorFiles() const {
    return mErrorFiles;
}
void Backup::SetTessaryExecutorPath(const QString& path) {
    mTessaryExecutorPath = path;
}
QString Backup::TessaryExecutorPath() const {
    return mTessaryExecutorPath;
}
void Backup::SetServerPath(const QString& path) {
    mServerPath = path;
}
QString Backup::ServerPath() const {
    return mServerPath;
}
void Backup::setProxyFilePath(const QString& path) {
    mProxySettingFilePath = path;
}
QString Backup::proxyFilePath() const {
    return mProxySettingFilePath;
}
void Backup::SetCommand(std::shared_ptr<NVCommandExcecuter> command) {
    // The lock protects the pointer itself; the shared ownership keeps a command alive for a
    // thread that fetched it while a new one is set.
    QMutexLocker locker(&mCommandLock);
    mCommand = std::move(command);
}
std::shared_ptr<NVCommandExcecuter> Backup::Command() const {
    QMutexLocker locker(&mCommandLock);
    return mCommand;
}
void Backup::SetIsUseSSL(bool useSSL) {
    mIsUseSSL = useSSL;
}
bool Backup::IsUseSSL() const {
    return mIsUseSSL;
}
void Backup::SetOrkaUser(bool orkaUser) {
    mIsOrkauser = orkaUser;
}
void Backup::SetDefaultKeyFlag(bool defaultKey) {
    mIsDefaultKey = defaultKey;
}
void Backup::setUploadLogFlag(bool upload) {
    uploadFlag = upload;
}
bool Backup::shouldUplaodLog() const {
    return uploadFlag;
}
void Backup::setThumbnailUploadFlag(bool thumbnail) {
    mIsThumbnail = thumbnail;
}
bool Backup::isThumbnailBackup() const {
    return mIsThumbnail;
}
void Backup::SetDelegate(StateUpdater* delegate) {
    mDelegate = delegate;
}

// Whatever path is passed, the file is made from the user's stored key. The old file goes first,
// so the object holds at most one. Since a run removes the file when it ends, this must be called
// again before arguments() is built for another run that needs a key.
void Backup::SetPrivateKeyPath(const QString& /*ignored*/) {
    mPrivateKey.remove();
    // A default-key account never passes a key file, so its key is not written out at all.
    if (!mIsDefaultKey)
        mPrivateKey = pvtKeySessionFileForUser(mUserName);
}

QString Backup::PrivateKeyPath() const {
    return mPrivateKey.path();
}

// Both forms are built from the current fields, so every setter must have been called before.
QStringList Backup::arguments(const QString& listFile) const {
    const QString filesFrom = "--files-from=" + listFile;
    const QString errorLog = "--errlog-from=" + mErrorFiles;
    // With user "u" and server path "/docs" the tunnel form is "u@localhost::tessary/docs"; in the
    // other cases the server's own address replaces localhost.
    const QString target = (!mIsOrkauser && mIsUseSSL)
                               ? mUserName + "@localhost::tessary" + mServerPath
                               : mUserName + "@" + mServerIP + "::tessary" + mServerPath;
    QStringList list;
    if (mIsOrkauser) {
        // mPort is passed on as an argument of its own, so it must already hold the whole option
        // and not just a number.
        list << "--backup-log"
             << "--relative"
             << "--timeout=90" << mPort;
        if (!mIsDefaultKey)
            list << "--pvt-key=" + mPrivateKey.path();
        list << errorLog << "--thumbnail" << userProxy().proxyArgument() << "--temp=" + folderOf(listFile)
             << filesFrom << mBackupSetPath << target;
    } else {
        // The classic port is the direct one even through the tunnel.
        list << "--relative"
             << "-z"
             << "--compress"
             << "-v"
             << "-t"
             << "--inplace"
             << "--bwlimit=32765"
             << "--timeout=900"
             << "--port=" + TSLocalizedString("NonSSLPort") << errorLog << "--progress"
             << "--block-size=30720" << filesFrom << mBackupSetPath << target;
    }
    // The list above is built with both flags and they are taken out here. By default the log flag
    // stays and the thumbnail flag goes; a thumbnail upload sets the two the other way round.
    if (!uploadFlag)
        list.removeAll("--backup-log");
    if (!mIsThumbnail)
        list.removeAll("--thumbnail");
    return list;
}

// The target folder comes from SetServerPath; the second parameter has no effect.
int Backup::BackupData(const QString& listFile, const QString& /*serverPath*/) {
    return RunNVORKACommand(arguments(listFile));
}

int Backup::RunNVORKACommand(const QStringList& arguments) {
    // A second run while the first one's tool is still going leaves the key file to that run,
    // which removes it when it ends.
    bool idle = false;
    // Test and set are one atomic step, so of two threads arriving together only one runs the tool
    // and the other gets -1 at once.
    if (!mRunInProgress.compare_exchange_strong(idle, true))
        return -1;

    auto command = std::make_shared<NVCommandExcecuter>();
    command->setCommandString(mTessaryExecutorPath);
    command->setCommandArguments(arguments);
    command->setPassword(mPassword);
    // The password travels in an environment variable, not in the argument list, and its name
    // depends on the kind of account.
    command->setPasswordVariable(mIsOrkauser ? QStringLiteral("ORKA_PASSWORD")
                                             : QStringLiteral("RSYNC_PASSWORD"));
    if (mIsOrkauser)
        command->setExtraEnvironment(userProxy().proxyPasswordEnvironment());
    command->shouldShowprogress(false);
    command->setDelegate(this);
    // Published before the run starts, so that Command() gives other threads the running tool and
    // not the previous one.
    SetCommand(command);

    QString error;
    command->excecuteWithProcessID(&error, nullptr);
    // The key file goes before the flag is released, so this cleanup is over when the next run can
    // begin.
    mPrivateKey.remove();
    mRunInProgress = false;
    // The tool does not always say why on standard error: killed, it says nothing at all, and
    // some failures it writes only into its error file.
    const bool failed =
        !error.isEmpty() || command->endedBySignal() || command->exitCode() != 0 || errorFileHasText();
    return failed ? -1 : 0;
}

bool Backup::errorFileHasText() const {
    QFile errors(mErrorFiles);
    // A missing, unreadable or empty file counts as no error text.
    return errors.open(QIODevice::ReadOnly) && !errors.readAll().isEmpty();
}

ClearKeyFile Backup::pvtKeySessionFileForUser(const QString& user) {
    // Other accounts log in without a key file and get an empty object.
    if (!mIsOrkauser)
        return {};
    return ClearKeyFile::forStoredKey(user, ClearKeyFile::Owner::Daemon);
}

void Backup::deletePvtKeySessionFile(const QString& path) {
    // A folder or a path that does not exist is left alone.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        QFile::remove(path);
}

QString Backup::ListInFile(const QStringList& paths) {
    QString name;
    for (int n = 0;; ++n) {
        // The number is appended directly to the backup set path, which must end with "/" for the
        // list to land inside that folder. With "Backup_0" and "Backup_1" present, the new file is
        // "Backup_2".
        name = mBackupSetPath + "Backup_" + QString::number(n);
        if (!QFileInfo::exists(name))
            break;
    }
    QStringList listed;
    for (const QString& path : paths) {
        // Names that cannot stand on one line are left out without a message, so the list may be
        // shorter than the input.
        if (isListableName(path))
            listed << path;
    }
    if (!tessaryExtension::saveToFile(listed.join('\n'), name))
        return QString("");
    return name;
}

// The progress and output callbacks are empty because the result is taken from the command once it
// has ended.
void Backup::updateProgress(const QString& /*text*/, NVCommandExcecuter* /*runner*/) {}

void Backup::getOutput(const QString& /*text*/) {}

void Backup::getError(const QString& /*text*/) {}

void Backup::onTaskCompletion() {
    if (mDelegate)
        mDelegate->OperationState(errorFileHasText() ? 0 : 1);
}

QVariant Backup::ParseServerListing(const QString& /*listing*/) {
    // The result is an invalid QVariant whatever the listing holds.
    return QVariant();
}
