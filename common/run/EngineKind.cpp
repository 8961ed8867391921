/*
 * Builds the command line and environment of an engine start from the layouts in the profile. A
 * layout is a list of options in which placeholders such as "{port}" stand for values of the
 * start. commandLine() picks the layout by engine, way of starting and direction, then replaces
 * the placeholders and stops at the first required one without a value. The kinds of engine supply
 * their layouts, port and error table through virtual methods, so the steps here are the same for
 * them all.
 */
#include "EngineKind.h"

#include "RunProfile.h"

#include <QFileInfo>
#include <QHash>

namespace {

// A placeholder whose value may be left out; the others must have one.
const QString kOptionalMark = QStringLiteral("?}");

bool isPlaceholder(const QString& token) {
    return token.startsWith('{') && token.endsWith('}');
}

// The folder is added only if it has a name and the switch is set at all. Unless the layouts
// accept any switch value, it must be "1". Where list content is needed, an empty or missing
// source list, both of size 0, also rules the folder out.
bool addsComputerFolder(const EngineLayouts& all, const EngineStart& start) {
    if (start.computerFolder.isEmpty() || !start.multipleComputerSwitch)
        return false;
    if (!all.folderOnAnySwitch && *start.multipleComputerSwitch != QLatin1String("1"))
        return false;
    return !all.folderNeedsListContent || QFileInfo(start.sourceList).size() > 0;
}

} // namespace

const EngineLayout& EngineKind::layout(const RunProfile& profile, const EngineStart& start) const {
    const EngineLayouts& all = layouts(profile);
    // Any engine number other than 2 uses the layouts of engine one.
    const int index = start.engine == 2 ? 1 : 0;
    const bool first = start.way == EngineStart::Way::FirstStart;
    if (start.restore)
        return first ? all.restoreFirstStart[index] : all.restoreLoadSharing[index];
    return first ? all.firstStart[index] : all.loadSharing[index];
}

QString EngineKind::host(const EngineStart& start) const {
    return start.tunnel && usesTunnel() ? QStringLiteral("localhost") : start.server;
}

QString EngineKind::restoreSource(const EngineLayout& layout, const EngineStart& start) const {
    if (!start.restore)
        return QString();
    const EngineLayout::Source& source = layout.source;
    // The search panel's form wins over the tunnel's, and an empty tunnel form falls back to the
    // plain one.
    QString form = source.plain;
    if (start.restore->fromSearchPanel)
        form = source.fromSearch;
    else if (start.tunnel && usesTunnel() && !source.throughTunnel.isEmpty())
        form = source.throughTunnel;
    // The three values go in with one arg() call, so a "%2" inside a user name or folder is not
    // itself replaced.
    return form.arg(start.user, host(start), start.restore->folder);
}

QString EngineKind::destination(const EngineLayouts& all, const EngineLayout& layout,
                                const EngineStart& start) const {
    const QString base = layout.destination.base.arg(start.user, host(start));
    // A relative destination given by the start comes before the computer folder and the plain
    // suffix, even if it is empty.
    if (start.relativeDestination)
        return base + *start.relativeDestination;
    if (addsComputerFolder(all, start))
        return base + layout.destination.folderSuffix.arg(start.computerFolder);
    return base + layout.destination.plainSuffix;
}

// The second part of the result names what is missing. It is empty on success; otherwise the
// argument list is empty and nothing can be started.
EngineKind::CommandLine EngineKind::commandLine(const RunProfile& profile, const EngineStart& start) const {
    const EngineLayout& chosen = layout(profile, start);
    if (chosen.options.isEmpty())
        return {{}, QStringLiteral("options")};
    if (start.tool.isEmpty())
        return {{}, QStringLiteral("tool")};
    // Each value with what it is made of: an option whose part is empty is not started with.
    const QString target = start.restore ? start.restore->target : QString();
    const QString source = restoreSource(chosen, start);
    // The second value decides, because the first may hold text even without one: with no error
    // log, "--errlog-from=" is still not empty. "{keytimeout?}" depends on the key file in the
    // same way, so the timeout is passed only along with a key.
    const QHash<QString, std::pair<QString, QString>> values{
        {"{port}", {portOption(profile, start), portOption(profile, start)}},
        {"{errlog}", {"--errlog-from=" + start.errorLog, start.errorLog}},
        {"{files}", {"--files-from=" + start.sourceList, start.sourceList}},
        {"{cancel}", {"--chk-cancel=" + start.cancelFile, start.cancelFile}},
        {"{temp}", {"--temp=" + start.tempFolder, start.tempFolder}},
        {"{bandwidth}", {start.bandwidthOption, start.bandwidthOption}},
        {"{proxy}", {start.proxyOption, start.proxyOption}},
        {"{key?}",
         {"--pvt-key=" + start.privateKeyFile.value_or(QString()), start.privateKeyFile.value_or(QString())}},
        {"{keytimeout?}", {"--timeout=900", start.privateKeyFile.value_or(QString())}},
        {"{destination}",
         {start.restore ? QString() : destination(layouts(profile), chosen, start), start.user}},
        {"{source}", {source, start.restore ? start.user : QString()}},
        {"{target}", {target, target}},
    };
    QStringList arguments{start.tool};
    for (const QString& token : chosen.options) {
        if (!isPlaceholder(token)) {
            arguments << token;
            continue;
        }
        const auto value = values.constFind(token);
        // An unknown placeholder ends the build even if it carries the optional mark, so a
        // misspelt one does not reach the tool as an argument.
        if (value == values.constEnd())
            return {{}, token};
        // Without a key file "{key?}" is just left out, while an empty temporary folder ends the
        // build with "{temp}" as the missing part. The port has its own text, since its
        // placeholder would not tell which setting lacks a value.
        if (!value->second.isEmpty())
            arguments << value->first;
        else if (token == QLatin1String("{port}"))
            return {{}, missingPort(profile, start)};
        else if (!token.endsWith(kOptionalMark))
            return {{}, token};
    }
    return {arguments, QString()};
}

// The base is taken by value, so the password goes into this copy and not into the caller's
// environment.
QProcessEnvironment EngineKind::environment(QProcessEnvironment base, const QString& password,
                                            const QProcessEnvironment& proxy, int engine) const {
    base.insert(passwordVariable(), password);
    // Proxy variables go in after the password and replace those of the same name in the base.
    if (mTraits.takesProxy)
        base.insert(proxy);
    if (engine == 2)
        base.insert("SHELL", "/bin/sh");
    return base;
}

ErrorClassifier::Verdict EngineKind::classifyError(const ErrorClassifier::Input& input,
                                                   ErrorClassifier::Column column) const {
    return ErrorClassifier::classify(errorTable(), column, input, mTraits.summaryKey);
}

// Gives the first layout without options, engine one before engine two, or an empty text when none
// is lacking. Only the backup layouts are looked at; a restore layout without options shows up in
// commandLine().
QString EngineKind::missingLayout(const RunProfile& profile) const {
    const EngineLayouts& all = layouts(profile);
    for (int engine = 0; engine < 2; ++engine) {
        // The tool word fills %1 here, and the two later arg() calls fill the rest, as in "rsync
        // load sharing engine 2 options".
        const QString name = QString("%1 %2 engine %3 options").arg(mTraits.toolWord);
        if (all.firstStart[engine].options.isEmpty())
            return name.arg("first start").arg(engine + 1);
        if (all.loadSharing[engine].options.isEmpty())
            return name.arg("load sharing").arg(engine + 1);
    }
    return QString();
}
