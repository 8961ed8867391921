#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the packaging checks share: running the build's install and the Debian tools, the list of
// files an install must put down, and the trees they leave.

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString errors;
    bool succeeded() const { return finished && exitCode == 0; }
    // The command's output and errors, for a failure message.
    std::string report() const;
};

// Runs a program to its end (two minutes at most) with the given environment.
ToolRun runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                const QString& workingFolder = QString());

// Where an install tree keeps its folders, relative to the folder the tree is listed from.
struct TreeLayout {
    QString prefix;
    QString sysconfdir;
};

// The tree of the package: the /usr prefix and /etc, listed from the root.
TreeLayout packageLayout();
// The expected file list (tests/packaging/installed-files.txt) in a layout, of the brand's install
// ("norvane", "tessary"; the build's own by default).
QStringList expectedFiles(const TreeLayout& layout,
                          const QString& brand = QStringLiteral(NORVANE_PACKAGE_NAME));
// The name a brand ("norvane") is shown by ("Norvane").
QString brandName(const QString& brand);

// The files (not the folders) below a folder, relative to it, sorted; symbolic links count.
QStringList filesBelow(const QString& folder);
// What is missing from the actual list and what is extra in it; empty when both are the same.
QString listDifference(const QStringList& expected, const QStringList& actual);
// Every entry below the folder whose mode is not the installed one: folders and programs in the
// layout's bin folder 0755, other files 0644; setuid, setgid and world-writable entries are never
// right. Each as "path mode".
QStringList wrongModes(const QString& folder, const TreeLayout& layout);

// The text of a file; empty when it cannot be read.
QString textOf(const QString& path);

// The package of the brand ("norvane", "tessary") that the fixture steps Packaging.BuildPackage.*
// made; the build's own brand by default.
QString packageFile(const QString& brand = QStringLiteral(NORVANE_PACKAGE_NAME));
