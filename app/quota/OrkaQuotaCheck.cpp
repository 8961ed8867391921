/*
 * Runs the external tool to verify an account's encryption key and to read its quota, and turns
 * what it prints into a Result. run() drives the rest: it builds the arguments, hands each command
 * to runTool() and passes the quota output to readFigures(). Error text alone decides failure, and
 * any such text from the quota run means that its output is not read. A run without errors may
 * still leave a figure unset, so callers must test each optional.
 */
#include "OrkaQuotaCheck.h"

#include "NVCommandExcecuter.h"
#include "ProtocolMismatch.h"
#include "ProxyController.h"
#include "QuotaHandlerData.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSSYNCParser.h"

#include <QDir>

// Both texts are searched for inside the tool's error output and also returned as Result::error,
// so a caller can compare against them exactly.
const QString OrkaQuotaCheck::kKeyFailure = QStringLiteral("encryption verification failed");
const QString OrkaQuotaCheck::kMaintenance = QStringLiteral("account is under maintenance");

namespace {

constexpr int kQuotaOption = 5;
// No account holds more bytes or files than this; a longer number is no figure.
constexpr qsizetype kLongestFigure = 18;

// User ann on server host1 gives ann@host1::tessary/.
QString target(const OrkaQuotaCheck::Account& account) {
    return account.user + "@" + account.server + "::tessary/";
}

// A whole number of at most 18 digits; a sign, a fraction or more digits are no figure.
std::optional<qint64> figure(const QString& text) {
    if (text.isEmpty() || text.size() > kLongestFigure)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // Eighteen digits reach at most 999999999999999999, below the 64-bit limit of about 9.2e18, so
    // the conversion cannot overflow.
    return text.toLongLong();
}

} // namespace

QString OrkaQuotaCheck::runTool(NVCommandExcecuter& command, const Account& account,
                                const QStringList& arguments, QString* error) {
    // These settings are written again on each call, so run() can use one command object for both
    // runs.
    command.setCommandString(account.toolPath);
    command.setCommandArguments(arguments);
    command.setPassword(account.password);
    command.setPasswordVariable(QStringLiteral("ORKA_PASSWORD"));
    command.setExtraEnvironment(
        ProxyController::initWithProxyDetailsFilePath(QDir::cleanPath(TSLocalizedString("ProxySetting")))
            .proxyPasswordEnvironment());
    return command.excecuteWithProcessID(error, nullptr);
}

QStringList OrkaQuotaCheck::keyCheckArguments(const Account& account, const QString& keyFile) {
    // keyFile matters only to a private-key account; otherwise it is ignored and may be empty.
    if (account.privateKey)
        return {account.port,   account.proxyArgument, "--pvt-key=" + keyFile,
                "--auth-list2", "--timeout=900",       target(account)};
    return {account.proxyArgument, account.port, "--auth-list2", "--timeout=900", target(account)};
}

QStringList OrkaQuotaCheck::quotaArguments(const Account& account, const QString& keyFile) {
    if (account.privateKey)
        return {"--calc-quota", "--timeout=900",       account.port,   "--pvt-key=" + keyFile,
                "--xml-output", account.proxyArgument, target(account)};
    return {"--calc-quota",        "--timeout=900", "--xml-output",
            account.proxyArgument, account.port,    target(account)};
}

void OrkaQuotaCheck::readFigures(const QString& output, Result& result) {
    QuotaHandlerData record;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (TSSYNCParser::ParseLineStr(line, record, kQuotaOption) != 0)
            continue;
        // A later valid figure replaces an earlier one, while an invalid one changes nothing: 1024
        // followed by abc keeps 1024. A null text is passed over silently; other text that is no
        // figure is traced, cut to 40 characters.
        if (const std::optional<qint64> used = figure(record.usedQuota()))
            result.usedBytes = used;
        else if (!record.usedQuota().isNull())
            TSLogger::logInteractiveTrace("The tool's used quota is no figure: " +
                                          record.usedQuota().left(40));
        if (const std::optional<qint64> files = figure(record.totalFilesCount()))
            result.filesCount = files;
        else if (!record.totalFilesCount().isNull())
            TSLogger::logInteractiveTrace("The tool's file count is no figure: " +
                                          record.totalFilesCount().left(40));
    }
}

OrkaQuotaCheck::Result OrkaQuotaCheck::run(const Account& account, const QString& keyFile, bool verifyKey,
                                           NVCommandExcecuter* command) {
    NVCommandExcecuter own;
    NVCommandExcecuter& runner = command ? *command : own;
    Result result;
    if (verifyKey) {
        QString error;
        runTool(runner, account, keyCheckArguments(account, keyFile), &error);
        // Only a refused key stops here. Other errors of the key check are dropped, and the quota
        // run that follows reports its own.
        if (error.contains(kKeyFailure)) {
            result.error = kKeyFailure;
            return result;
        }
    }
    QString error;
    const QString output = runTool(runner, account, quotaArguments(account, keyFile), &error);
    if (!error.isEmpty()) {
        TSLogger::logInteractiveTrace("Error in calculateQuota: " + error.left(1000).trimmed());
        result.protocolMismatch = ProtocolMismatch::isIn(error);
        // Maintenance is tested first, so an error holding both texts is reported as maintenance.
        if (error.contains(kMaintenance))
            result.error = kMaintenance;
        else if (error.contains(kKeyFailure))
            result.error = kKeyFailure;
        else
            result.error = error.trimmed();
        return result;
    }
    readFigures(output, result);
    return result;
}
