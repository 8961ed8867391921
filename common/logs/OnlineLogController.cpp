/*
 * Keeps session records in one file per day and uploads them, with the operation log, through
 * Backup jobs on a thread pool. A record is made well-formed and appended to today's file; wrapped
 * copies of the day files are then staged in a temporary folder that goes when the upload ends.
 * Files of earlier days are deleted only after an upload that carried them succeeded, while the
 * operation log is moved into the upload and put back on failure. One mutex guards the shared
 * fields, and each upload works on its own copy of the account.
 */
#include "OnlineLogController.h"

#include "AtomicFile.h"
#include "Clock.h"
#include "DateFormat.h"
#include "DescriptorWrite.h"
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kListFileName = QStringLiteral("BAckup_01.txt");
const QString kErrorFileName = QStringLiteral("error.rtf");
const QString kBackupTimeName = QStringLiteral("BackupTime.txt");
const QString kSessionPort = QStringLiteral("--port=443");
// Day files hold bare records without a root element, so that a record can be appended at the end;
// this header and the footer go around the uploaded copy only.
const QByteArray kUploadHeader = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><records>");
const QByteArray kUploadFooter = QByteArrayLiteral("</records>");
const auto kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr int kMaximumParallelUploads = 16;

QString today() {
    return DateFormat::format(Clock::now(), "%m-%d-%Y");
}

QString timeStamp() {
    return DateFormat::format(Clock::now(), "%m%d%Y%H%M%S");
}

// A name from outside that becomes one component of a local path or a line of a list file.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains(QChar(0)) && !name.contains('\n') && !name.contains('\r');
}

// A day file of some day: "<mm-dd-YYYY>_<mmddYYYYHHMMSS>.xml".
bool isDayFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\d{2}-\\d{2}-\\d{4}_\\d{14}\\.xml$"));
    return pattern.match(name).hasMatch();
}

bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Escapes markup characters and leaves out what XML cannot hold; with keepEntities, an "&"
// that already begins a character or entity reference stays as it is.
QString escaped(const QString& text, bool keepEntities) {
    static const QRegularExpression entity(QStringLiteral("^&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);"));
    QString out;
    out.reserve(text.size());
    // With keepEntities "A &amp; B & C" becomes "A &amp; B &amp; C"; without it the first
    // reference becomes "&amp;amp;". Surrogate pairs are copied whole, while a lone surrogate or a
    // control character such as U+0001 is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || !isXmlCharacter(c.unicode()))
            continue;
        switch (c.unicode()) {
        case '&':
            out += keepEntities && entity.match(QStringView(text).mid(i)).hasMatch()
                       ? QStringLiteral("&")
                       : QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The root stands in for the one an upload adds, so several sibling elements, plain text and an
// empty fragment all pass. A fragment that closes the root itself fails, because a second root or
// a stray end tag is left over.
bool isWellFormedContent(const QString& fragment) {
    QXmlStreamReader reader(QStringLiteral("<records>") + fragment + QStringLiteral("</records>"));
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    return AtomicFile::write(path, bytes);
}

// Moves a file; across file systems as a copy that is removed afterwards.
bool moveFile(const QString& from, const QString& to) {
    // QFile's rename and copy both refuse an existing target, so a file already at the destination
    // is kept and the move fails.
    if (QFile::rename(from, to))
        return true;
    return QFile::copy(from, to) && QFile::remove(from);
}

// The account folder "/<path>/<word>/" split into its last component and the folder above it
// ("/<path>/"); false when a component could climb out of the account folder.
bool splitServerPath(const QString& serverPath, QString* folderWord, QString* parent) {
    if (!serverPath.startsWith('/'))
        return false;
    // For "/a/b/" the word is "b" and the parent "/a/"; for "/b" they are "b" and "/". Empty parts
    // are skipped, so doubled slashes do not matter, and "/" alone is refused.
    QStringList parts = serverPath.split('/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        if (!isPlainName(part))
            return false;
    }
    *folderWord = parts.takeLast();
    *parent = parts.isEmpty() ? QStringLiteral("/") : "/" + parts.join('/') + "/";
    return true;
}

} // namespace

OnlineLogController& OnlineLogController::SharedOnlineLogController() {
    static OnlineLogController* shared = new OnlineLogController;
    return *shared;
}

OnlineLogController::OnlineLogController() {
    mUploads.setMaxThreadCount(kMaximumParallelUploads);
}

OnlineLogController::~OnlineLogController() {
    // Running uploads use this object until they end, so they are waited for before anything is
    // torn down.
    mUploads.waitForDone();
    closeOperationLog();
}

void OnlineLogController::SetUserName(const QString& userName) {
    QMutexLocker locker(&mLock);
    mUserName = userName;
}
QString OnlineLogController::UserName() const {
    QMutexLocker locker(&mLock);
    return mUserName;
}
void OnlineLogController::SetPassword(const QString& password) {
    QMutexLocker locker(&mLock);
    mPassword = password;
}
QString OnlineLogController::Password() const {
    QMutexLocker locker(&mLock);
    return mPassword;
}
void OnlineLogController::SetServerIP(const QString& serverIP) {
    QMutexLocker locker(&mLock);
    mServerIP = serverIP;
}
QString OnlineLogController::ServerIP() const {
    QMutexLocker locker(&mLock);
    return mServerIP;
}
void OnlineLogController::SetExecuterPath(const QString& path) {
    QMutexLocker locker(&mLock);
    mExecuterPath = path;
}
QString OnlineLogController::executerPath() const {
    QMutexLocker locker(&mLock);
    return mExecuterPath;
}
void OnlineLogController::SetPort(const QString& port) {
    QMutexLocker locker(&mLock);
    mPort = port;
}
QString OnlineLogController::Port() const {
    QMutexLocker locker(&mLock);
    return mPort;
}
void OnlineLogController::SetSessionPath(const QString& path) {
    QMutexLocker locker(&mLock);
    mSessionPath = path;
}
QString OnlineLogController::SessionPath() const {
    QMutexLocker locker(&mLock);
    return mSessionPath;
}
void OnlineLogController::SetPrivateKeyPath(const QString& path) {
    QMutexLocker locker(&mLock);
    mPrivateKeyPath = path;
}
QString OnlineLogController::privateKeyPath() const {
    QMutexLocker locker(&mLock);
    return mPrivateKeyPath;
}
void OnlineLogController::SetOperationSessionFile(const QString& path) {
    QMutexLocker locker(&mLock);
    // An open descriptor belongs to the old path, and later lines would go on into that file.
    // Setting the same path again leaves the log open.
    if (path != mOperationSessionFile)
        closeOperationLogLocked();
    mOperationSessionFile = path;
}
QString OnlineLogController::OperationSessionFile() const {
    QMutexLocker locker(&mLock);
    return mOperationSessionFile;
}
void OnlineLogController::SetBackupFile(std::shared_ptr<Backup> job) {
    QMutexLocker locker(&mLock);
    mBackupFile = std::move(job);
}
std::shared_ptr<Backup> OnlineLogController::BackupFile() const {
    QMutexLocker locker(&mLock);
    return mBackupFile;
}
void OnlineLogController::SetServerPath(const QString& path) {
    QMutexLocker locker(&mLock);
    mServerPath = path;
}
QString OnlineLogController::ServerPath() const {
    QMutexLocker locker(&mLock);
    return mServerPath;
}
void OnlineLogController::SetBackupFileLocation(const QString& path) {
    QMutexLocker locker(&mLock);
    mBackupFileLocation = path;
}
QString OnlineLogController::BackupFileLocation() const {
    QMutexLocker locker(&mLock);
    return mBackupFileLocation;
}
void OnlineLogController::SetTempSessionFilelocation(const QString& path) {
    QMutexLocker locker(&mLock);
    mTempSessionFilelocation = path;
}
QString OnlineLogController::TempSessionFilelocation() const {
    QMutexLocker locker(&mLock);
    return mTempSessionFilelocation;
}
void OnlineLogController::setOperationStatus(const QString& status) {
    QMutexLocker locker(&mLock);
    mOperationStatus = status;
}
QString OnlineLogController::operationStatus() const {
    QMutexLocker locker(&mLock);
    return mOperationStatus;
}
void OnlineLogController::setOperationStartTime(const QString& startTime) {
    QMutexLocker locker(&mLock);
    mOperationStartTime = startTime;
}
QString OnlineLogController::operationStartTime() const {
    QMutexLocker locker(&mLock);
    return mOperationStartTime;
}
void OnlineLogController::SetOrkaUser(bool orkaUser) {
    QMutexLocker locker(&mLock);
    mIsOrkauser = orkaUser;
}
bool OnlineLogController::isOrkaUser() const {
    QMutexLocker locker(&mLock);
    return mIsOrkauser;
}
void OnlineLogController::SetDefaultKeyFlag(bool defaultKey) {
    QMutexLocker locker(&mLock);
    mIsDefaultKey = defaultKey;
}
bool OnlineLogController::isDefaultKey() const {
    QMutexLocker locker(&mLock);
    return mIsDefaultKey;
}
void OnlineLogController::setSingleSessionFilePerDay(bool single) {
    QMutexLocker locker(&mLock);
    mSingleSessionLog = single;
}
bool OnlineLogController::isSingleSessionFilePerDay() const {
    QMutexLocker locker(&mLock);
    return mSingleSessionLog;
}
// After an upload 1 means success and 0 failure; in between it is whatever OperationState() was
// given last. Parallel uploads share this one value, so it reflects the last writer.
int OnlineLogController::State() const {
    QMutexLocker locker(&mLock);
    return mState;
}
int OnlineLogController::Counter() const {
    QMutexLocker locker(&mLock);
    return mCounter;
}

// Returns 0 when the line was written whole and -1 otherwise. Without a set file the first line
// makes a new log under mSessionPath, which the following lines then use.
int OnlineLogController::AppendOperationMessage(const QString& message) {
    const QByteArray line = (message + QStringLiteral("\r\n")).toUtf8();
    QMutexLocker locker(&mLock);
    if (!mOperationSessionFile.isEmpty())
        return appendOperationLineLocked(mOperationSessionFile, line) ? 0 : -1;
    if (mSessionPath.isEmpty() || !PrivateFolder::ensure(mSessionPath))
        return -1;
    // A log named by a second an earlier one of this store already took would replace that one
    // on the account: it takes the next free second instead.
    QDateTime stamp = Clock::now();
    // Names are exact to the second, so the milliseconds are cut before comparing. With the last
    // log at 10:00:05, a new one at 10:00:05.700 is cut to 10:00:05 and becomes 10:00:06; a clock
    // set back is handled the same way.
    stamp = stamp.addMSecs(-stamp.time().msec());
    if (mLastOperationLogTime.isValid() && stamp <= mLastOperationLogTime)
        stamp = mLastOperationLogTime.addSecs(1);
    const QString path = QDir::cleanPath(mSessionPath) + "/" + DateFormat::format(stamp, "%m-%d-%Y") + "_" +
                         DateFormat::format(stamp, "%m%d%Y%H%M%S") + ".txt";
    if (!appendOperationLineLocked(path, line))
        return -1;
    mLastOperationLogTime = stamp;
    mOperationSessionFile = path;
    return 0;
}

void OnlineLogController::closeOperationLog() {
    QMutexLocker locker(&mLock);
    closeOperationLogLocked();
}

// The log stays open from its first line to the run's end: a run of many files writes a line per
// file. It is opened without following a symbolic link at the path, and a new file is the owner's
// alone. Each line goes to the file at once, so a program killed mid-run loses none; a log removed
// under the run is made anew at its path, as a line opened on its own would make it.
bool OnlineLogController::appendOperationLineLocked(const QString& path, const QByteArray& line) {
    // The path counts only when no descriptor is open. A link count of 0 means the open file was
    // deleted, and lines written to it would vanish; a renamed file still has its link and is not
    // noticed, so whoever moves the log must close it first.
    struct stat status {};
    if (mOperationLogDescriptor >= 0 &&
        (fstat(mOperationLogDescriptor, &status) != 0 || status.st_nlink == 0))
        closeOperationLogLocked();
    if (mOperationLogDescriptor < 0) {
        mOperationLogDescriptor = open(QFile::encodeName(path).constData(),
                                       O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mOperationLogDescriptor < 0)
            return false;
        // The mode given to open() applies only to a file it creates; this also narrows one that
        // was there.
        fchmod(mOperationLogDescriptor, 0600);
    }
    if (DescriptorWrite::writeAll(mOperationLogDescriptor, line) == line.size())
        return true;
    closeOperationLogLocked();
    return false;
}

void OnlineLogController::closeOperationLogLocked() {
    if (mOperationLogDescriptor < 0)
        return;
    close(mOperationLogDescriptor);
    mOperationLogDescriptor = -1;
}

// Besides naming today's file it sweeps the folder: a file that is not today's, not a day file and
// not BackupTime.txt is deleted. Symbolic links and subfolders are not listed, which spares the
// staged TEMP folders. The lock is taken again under storeRecordLocked(), so mLock has to be
// recursive.
QString OnlineLogController::SessionFile(const QString& recordsFolder) {
    QMutexLocker locker(&mLock);
    const QString date = today();
    QString candidate;
    const QFileInfoList entries =
        QDir(recordsFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.contains(date) && isPlainName(name))
            candidate = name;
        else if (name != kBackupTimeName && !isDayFileName(name))
            QFile::remove(entry.filePath());
    }
    return candidate.isEmpty() ? date + "_" + timeStamp() + ".xml" : candidate;
}

// Returns -1 for a refused path or a failed store or staging, and 0 once the upload is handed to
// the pool; how the transfer ended shows in State().
int OnlineLogController::AppendMessageSessionUpload(const std::optional<QString>& record,
                                                    const QString& recordsFolder, const QString& serverPath) {
    QString folderWord;
    QString parentPath;
    if (!QDir::isAbsolutePath(recordsFolder) || recordsFolder.contains(QChar(0)) ||
        !splitServerPath(serverPath, &folderWord, &parentPath))
        return -1;
    const QString folder = QDir::cleanPath(recordsFolder);

    QMutexLocker locker(&mLock);
    const std::optional<QString> dayFile = storeRecordLocked(record, folder);
    if (!dayFile)
        return -1;
    // Reached without a record when today has no file yet; earlier days' files then wait for an
    // upload that has one.
    if (!QFileInfo(*dayFile).isFile())
        return 0;

    Upload upload;
    // The record is in the day file by now, so repeating the call with it after this -1 would
    // store it twice.
    if (!stageUpload(folder, *dayFile, serverPath, &upload))
        return -1;
    mBackupFileLocation = upload.listFile;
    mServerPath = upload.serverPath;
    mTempSessionFilelocation = upload.temporaryFolder;
    mCounter = 0;
    mUploads.start([this, upload] { runUpload(upload); });
    return 0;
}

// Stores without sending: the record goes up with a later AppendMessageSessionUpload() for the
// same folder, even on another day, because earlier day files are collected there.
int OnlineLogController::StoreSessionRecord(const QString& record, const QString& recordsFolder) {
    if (!QDir::isAbsolutePath(recordsFolder) || recordsFolder.contains(QChar(0)))
        return -1;
    QMutexLocker locker(&mLock);
    return storeRecordLocked(record, QDir::cleanPath(recordsFolder)) ? 0 : -1;
}

// The returned path need not exist: without a record nothing is written. The day file is rewritten
// whole with the record at its end, and mLock must be held from reading to writing or two records
// could overwrite each other.
std::optional<QString> OnlineLogController::storeRecordLocked(const std::optional<QString>& record,
                                                              const QString& folder) {
    if (!PrivateFolder::ensure(folder))
        return std::nullopt;
    QFile::setPermissions(folder, kPrivateFolder);
    const QString dayFile = folder + "/" + SessionFile(folder);
    if (record && !writeAtomically(dayFile, readAll(dayFile) + wellFormedRecord(*record).toUtf8()))
        return std::nullopt;
    return dayFile;
}

// Builds a tree in a fresh TEMP folder: the account folder's word holding the wrapped day files,
// its subfolder log holding the operation log, and the list file beside it. For "/a/b/" the list
// lines begin with "/b/" and upload->serverPath is "/a/". The caller has already checked
// serverPath, so the split cannot fail here.
bool OnlineLogController::stageUpload(const QString& recordsFolder, const QString& dayFile,
                                      const QString& serverPath, Upload* upload) {
    QString folderWord;
    QString parentPath;
    splitServerPath(serverPath, &folderWord, &parentPath);

    // QTemporaryDir makes a fresh folder of mode 0700 with a unique name.
    QTemporaryDir temporary(recordsFolder + "/TEMP" + timeStamp() + "-XXXXXX");
    if (!temporary.isValid())
        return false;
    // The pool thread still needs the folder after this function returns; finishUpload() removes
    // it, or the failure branch below.
    temporary.setAutoRemove(false);
    const QString wordPath = temporary.path() + "/" + folderWord;
    QStringList list;
    const auto wrapCopy = [&](const QString& source, QByteArray* original) {
        *original = readAll(source);
        const QString name = QFileInfo(source).fileName();
        list << "/" + folderWord + "/" + name;
        return writeAtomically(wordPath + "/" + name, kUploadHeader + *original + kUploadFooter);
    };

    QByteArray text;
    bool staged = PrivateFolder::ensure(wordPath) && wrapCopy(dayFile, &text);
    // Earlier days' files still here were never uploaded with success: they go up again.
    const QFileInfoList entries =
        QDir(recordsFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!staged || entry.filePath() == dayFile || !isDayFileName(entry.fileName()))
            continue;
        // The bytes are kept so that finishUpload() can tell whether the file changed during the
        // transfer. Today's file is not recorded: it may still grow, so it stays and goes up whole
        // again next time.
        staged = wrapCopy(entry.filePath(), &text);
        upload->earlierDayFiles.append({entry.filePath(), text});
    }
    // Comes after the copies, since this is the one step that takes a live file away; if the list
    // file below fails, the move is undone.
    staged = staged && moveOperationLogLocked(wordPath, upload, &list);
    upload->account = accountLocked();
    upload->listFile = temporary.path() + "/" + kListFileName;
    upload->serverPath = parentPath;
    upload->temporaryFolder = temporary.path() + "/";
    staged = staged && writeAtomically(upload->listFile, (list.join('\n') + '\n').toUtf8());
    if (!staged) {
        if (!upload->operationLogCopy.isEmpty() &&
            moveFile(upload->operationLogCopy, upload->operationLogOrigin))
            mOperationSessionFile = upload->operationLogOrigin;
        QDir(temporary.path()).removeRecursively();
    }
    return staged;
}

bool OnlineLogController::moveOperationLogLocked(const QString& wordPath, Upload* upload, QStringList* list) {
    if (mOperationSessionFile.isEmpty() || !QFileInfo(mOperationSessionFile).isFile())
        return true;
    const QString name = QFileInfo(mOperationSessionFile).fileName();
    // A name that cannot be one line of the list stays where it is, still open.
    if (!isPlainName(name))
        return true;
    const QString copy = wordPath + "/log/" + name;
    // An open descriptor follows a renamed file, so without this later lines would end up in the
    // upload's copy.
    closeOperationLogLocked();
    if (!PrivateFolder::ensure(wordPath + "/log") || !moveFile(mOperationSessionFile, copy))
        return false;
    upload->operationLogOrigin = mOperationSessionFile;
    upload->operationLogCopy = copy;
    *list << "/" + QFileInfo(wordPath).fileName() + "/log/" + name;
    mOperationSessionFile.clear();
    return true;
}

OnlineLogController::Account OnlineLogController::accountLocked() const {
    Account account;
    account.executerPath = mExecuterPath;
    account.userName = mUserName;
    account.password = mPassword;
    account.serverIP = mServerIP;
    account.privateKeyPath = mPrivateKeyPath;
    account.isOrkaUser = mIsOrkauser;
    account.isDefaultKey = mIsDefaultKey;
    return account;
}

// Runs in the caller's thread and returns when the transfer has ended. The map's keys must be
// spelled exactly as here, "Seesion file" included. With no day files or log recorded, the end
// only sets the state and removes the temporary folder.
void OnlineLogController::backupSessionFile(const QVariantMap& details) {
    Upload upload;
    upload.account = accountLocked();
    upload.listFile = details.value("Seesion file").toString();
    upload.serverPath = details.value("Server Path").toString();
    upload.temporaryFolder = details.value("Relative Path").toString();
    runUpload(upload);
}

// mLock is not held during BackupData(), so a long transfer does not block setters, new records or
// parallel uploads.
void OnlineLogController::runUpload(const Upload& upload) {
    {
        QMutexLocker locker(&mLock);
        mCounter = 1;
    }
    const QString errorFile = QDir::cleanPath(upload.temporaryFolder) + "/" + kErrorFileName;
    writeAtomically(errorFile, QByteArray());
    const Account& account = upload.account;
    auto job =
        std::make_shared<Backup>(account.executerPath, account.userName, account.password, kSessionPort,
                                 account.serverIP, errorFile, upload.temporaryFolder, upload.serverPath,
                                 false, account.isOrkaUser, account.isDefaultKey, account.privateKeyPath);
    job->SetDelegate(this);
    SetBackupFile(job);
    // Its return is taken as the end of the transfer: finishUpload() deletes the staged files
    // right after.
    const int result = job->BackupData(upload.listFile, upload.serverPath);
    finishUpload(upload, result == 0);
}

void OnlineLogController::finishUpload(const Upload& upload, bool succeeded) {
    QMutexLocker locker(&mLock);
    mState = succeeded ? 1 : 0;
    if (succeeded) {
        // An earlier day's file is done once it went up unchanged.
        for (const auto& [path, text] : upload.earlierDayFiles) {
            // A file that grew since staging holds records that did not go up, so it is left for
            // the next upload.
            if (readAll(path) == text)
                QFile::remove(path);
        }
    } else if (!upload.operationLogCopy.isEmpty() && !QFileInfo::exists(upload.operationLogOrigin)) {
        // The log stays on this machine when it did not reach the account, and goes up with the
        // next upload unless another operation has opened its own log since.
        if (moveFile(upload.operationLogCopy, upload.operationLogOrigin) && mOperationSessionFile.isEmpty())
            mOperationSessionFile = upload.operationLogOrigin;
    }
    // Last, because the log's copy lies in this folder until it is moved back.
    if (!upload.temporaryFolder.isEmpty() && QFileInfo(upload.temporaryFolder).isDir())
        QDir(upload.temporaryFolder).removeRecursively();
}

void OnlineLogController::OperationState(int state) {
    QMutexLocker locker(&mLock);
    mState = state;
}

// True when all uploads ended in time, false on timeout; -1 waits without limit. Do not call it
// holding mLock, which an upload needs to finish.
bool OnlineLogController::waitForUploads(int msecs) {
    return mUploads.waitForDone(msecs);
}

// Only the value is escaped, so name must be a valid element name. A name missing from the tag
// list in wellFormedRecord() is turned into text if the record needs repair.
QString OnlineLogController::recordElement(const QString& name, const QString& value) {
    return "<" + name + ">" + escapedText(value) + "</" + name + ">";
}

QString OnlineLogController::escapedText(const QString& text) {
    return escaped(text, false);
}

// Records share one document at upload, so a single bad one would make the whole file unreadable
// to a parser. It is tried as it is, then with the text between known tags escaped, then as plain
// text.
QString OnlineLogController::wellFormedRecord(const QString& record) {
    if (isWellFormedContent(record))
        return record;
    // The record's own tags stay markup; everything between them is text.
    static const QRegularExpression tag(
        QStringLiteral("</?(record|DateTime|uname|status|content|optype|lpath)>"));
    QString repaired;
    qsizetype done = 0;
    for (auto it = tag.globalMatch(record); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // For a status element holding "A & B" the two tags are copied and the text becomes "A
        // &amp; B".
        repaired += escaped(record.mid(done, match.capturedStart() - done), true) + match.captured();
        done = match.capturedEnd();
    }
    repaired += escaped(record.mid(done), true);
    // An opening tag without its closing one is still broken after the repair, and then the whole
    // record, tags included, goes in as text.
    return isWellFormedContent(repaired) ? repaired : escapedText(record);
}
