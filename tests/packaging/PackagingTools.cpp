/*
 * Gives the packaging tests the two sides of their comparisons: what an install should contain and
 * what a tree on disk really holds. expectedFiles and filesBelow both return sorted paths relative
 * to the tree's root, and listDifference turns the two lists into text that is empty on a match.
 * Problems come back as values, such as an unfinished ToolRun, an empty list or an empty string,
 * so it is up to the caller to assert on them. No state is kept between calls.
 */
#include "PackagingTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

std::string ToolRun::report() const {
    // The three strings go into one arg call, which substitutes them in a single pass, so a "%4"
    // that a tool printed is not taken for a placeholder.
    return QString("exit %1, finished %2\n%3\n%4")
        .arg(exitCode)
        .arg(finished ? "yes" : "no", output, errors)
        .toStdString();
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                const QString& workingFolder) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    ToolRun run;
    // A program that could not start, ran past the limit or crashed counts as not finished; its
    // exit code then means nothing, which is why succeeded() looks at both.
    run.finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        process.kill();
    // After a kill this waits for the process to go, so that the output gathered up to then can
    // still be read for the report.
    process.waitForFinished();
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString brandName(const QString& brand) {
    return brand.left(1).toUpper() + brand.mid(1);
}

TreeLayout packageLayout() {
    return {"usr", "etc"};
}

QStringList expectedFiles(const TreeLayout& layout, const QString& brand) {
    QFile list(QStringLiteral(NORVANE_EXPECTED_FILES));
    if (!list.open(QIODevice::ReadOnly))
        return {};
    // The rest begins with a slash, which must go when the folder is empty to keep the path
    // relative: "/bin/x" becomes "usr/bin/x" under "usr", but "bin/x" under an empty prefix.
    const auto placed = [](const QString& folder, const QString& rest) {
        return folder.isEmpty() ? rest.mid(1) : folder + rest;
    };
    QStringList files;
    for (const QString& line : QString::fromUtf8(list.readAll()).split('\n')) {
        QString file = line.trimmed();
        if (file.isEmpty() || file.startsWith('#'))
            continue;
        file.replace("<package>", brand);
        file.replace("<Brand>", brandName(brand));
        if (file.startsWith("<prefix>"))
            file = placed(layout.prefix, file.mid(QStringLiteral("<prefix>").size()));
        else if (file.startsWith("<sysconfdir>"))
            file = placed(layout.sysconfdir, file.mid(QStringLiteral("<sysconfdir>").size()));
        files.append(file);
    }
    files.sort();
    return files;
}

QStringList filesBelow(const QString& folder) {
    const QDir root(folder);
    QStringList files;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        // isDir() follows links, so a link to a folder needs the second test to be listed; the
        // iterator does not descend into it.
        if (!entries.fileInfo().isDir() || entries.fileInfo().isSymLink())
            files.append(root.relativeFilePath(entries.filePath()));
    }
    files.sort();
    return files;
}

QString listDifference(const QStringList& expected, const QStringList& actual) {
    // As sets, the lists are compared without regard to order or duplicates.
    const QSet<QString> wanted(expected.cbegin(), expected.cend());
    const QSet<QString> found(actual.cbegin(), actual.cend());
    QStringList missing = (wanted - found).values();
    QStringList extra = (found - wanted).values();
    missing.sort();
    extra.sort();
    QString text;
    if (!missing.isEmpty())
        text += "missing:\n  " + missing.join("\n  ") + "\n";
    if (!extra.isEmpty())
        text += "extra:\n  " + extra.join("\n  ") + "\n";
    return text;
}

QStringList wrongModes(const QString& folder, const TreeLayout& layout) {
    const QDir root(folder);
    // The closing slash keeps a sibling such as "usr/binary" from passing for a program.
    const QString programs = layout.prefix.isEmpty() ? "bin/" : layout.prefix + "/bin/";
    QStringList wrong;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat status {};
        // lstat looks at a link itself, not at its target.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
            wrong.append(path + " cannot be read");
            continue;
        }
        const QString relative = root.relativeFilePath(path);
        const bool executable = S_ISDIR(status.st_mode) || relative.startsWith(programs);
        const mode_t expected = executable ? 0755 : 0644;
        // The mask keeps the setuid, setgid and sticky bits, so a program of mode 04755 differs
        // from 0755 and is listed as "4755".
        const mode_t mode = status.st_mode & 07777;
        // Links, pipes and devices are listed whatever their mode, since only folders and regular
        // files can pass.
        if (mode != expected || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)))
            wrong.append(QString("%1 %2").arg(relative).arg(mode, 4, 8, QChar('0')));
    }
    wrong.sort();
    return wrong;
}

QString packageFile(const QString& brand) {
    const QString folder = QStringLiteral(NORVANE_PACKAGE_FOLDER) + "/" + brand;
    // Sorting by time puts the newest first, so a package left from an earlier build does not win
    // over the latest one.
    const QStringList packages = QDir(folder).entryList({"*.deb"}, QDir::Files, QDir::Time);
    return packages.isEmpty() ? QString() : folder + "/" + packages.first();
}

QString textOf(const QString& path) {
    QFile file(path);
    // An empty file and an unreadable one look the same here, which suits callers that poll until
    // some text appears.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
