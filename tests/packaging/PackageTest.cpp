// The Debian package as dpkg and lintian see it: its control fields and scripts, the files it
// holds (the same as an install puts down, with the same modes, owned by root), no error from
// lintian, and no file of the unpacked tree naming the build folder.

#include "PackagingTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Each brand's package, made from the same build.
class DebianPackage : public testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        package = packageFile(GetParam());
        ASSERT_FALSE(package.isEmpty()) << "the step Packaging.BuildPackage makes the package";
    }

    QString field(const QString& name) const {
        return runTool("dpkg-deb", {"--field", package, name}).output.trimmed();
    }

    QString package;
};

TEST_P(DebianPackage, ControlNamesThePackageAndEverythingItRuns) {
    EXPECT_EQ(field("Package"), GetParam());
    EXPECT_TRUE(field("Description").contains(brandName(GetParam()) + " account"))
        << field("Description").toStdString();
    EXPECT_EQ(field("Version"), NORVANE_PACKAGE_VERSION);
    EXPECT_EQ(field("Architecture"), runTool("dpkg", {"--print-architecture"}).output.trimmed());
    EXPECT_EQ(field("Section"), "utils");
    EXPECT_FALSE(field("Maintainer").isEmpty());
    QStringList depends;
    for (const QString& dependency : field("Depends").split(',', Qt::SkipEmptyParts))
        depends.append(dependency.section('(', 0, 0).trimmed());
    for (const char* needed : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6dbus6", "libqt6network6",
                               "qt6-qpa-plugins", "libplist3", "libsqlite3-0", "stunnel4"})
        EXPECT_TRUE(depends.contains(needed)) << needed << " in " << depends.join(", ").toStdString();

    // The other brand's package holds the same files.
    const QString otherBrand = field("Package") == "norvane" ? "tessary" : "norvane";
    EXPECT_EQ(field("Conflicts"), otherBrand);
    EXPECT_EQ(field("Replaces"), otherBrand);

    const ToolRun conffiles = runTool("dpkg-deb", {"--info", package, "conffiles"});
    EXPECT_EQ(conffiles.output, "/etc/xdg/autostart/norvane-monitor.desktop\n") << conffiles.report();
    for (const char* script : {"postinst", "prerm"}) {
        const ToolRun text = runTool("dpkg-deb", {"--info", package, script});
        EXPECT_TRUE(text.output.contains("--root=\"${DPKG_ROOT:-/}\" --global")) << script;
    }
}

// Each line of `dpkg-deb --contents`: mode, owner/group, size, date, time and "./" path.
TEST_P(DebianPackage, HoldsTheInstalledFilesOwnedByRootWithInstalledModes) {
    const ToolRun contents = runTool("dpkg-deb", {"--contents", package});
    ASSERT_TRUE(contents.succeeded()) << contents.report();
    const QRegularExpression line(R"(^(\S+) (\S+)\s+\d+ \S+ \S+ \./(.*)$)");
    QStringList files;
    QStringList wrong;
    for (const QString& text : contents.output.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) {
            wrong.append(text);
            continue;
        }
        const QString mode = match.captured(1);
        const QString path = match.captured(3);
        const bool folder = path.endsWith('/');
        const QString expected = folder                        ? "drwxr-xr-x"
                                 : path.startsWith("usr/bin/") ? "-rwxr-xr-x"
                                                               : "-rw-r--r--";
        if (mode != expected || match.captured(2) != "root/root")
            wrong.append(text);
        if (!folder)
            files.append(path);
    }
    files.sort();
    EXPECT_EQ(listDifference(expectedFiles(packageLayout(), GetParam()), files), "");
    EXPECT_EQ(wrong, QStringList());
}

// Warnings are shown for the notes; an error fails.
TEST_P(DebianPackage, LintianReportsNoError) {
    const ToolRun lintian = runTool("lintian", {"--no-tag-display-limit", package});
    ASSERT_TRUE(lintian.finished) << "lintian did not run: " << lintian.report();
    std::cout << lintian.output.toStdString();
    const QStringList errors = lintian.output.split('\n').filter(QRegularExpression("^E: "));
    EXPECT_EQ(errors, QStringList());
}

// The unpacked tree works wherever it lies: no file names the build folder, and no text file the
// source folder (a debug build's programs keep source file names for their messages).
TEST_P(DebianPackage, UnpackedTreeNamesNeitherBuildNorSourceFolder) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const ToolRun unpack = runTool("dpkg-deb", {"-x", package, scratch.path()});
    ASSERT_TRUE(unpack.succeeded()) << unpack.report();
    EXPECT_EQ(listDifference(expectedFiles(packageLayout(), GetParam()), filesBelow(scratch.path())), "");
    const QByteArray build = QByteArrayLiteral(NORVANE_BUILD_FOLDER);
    const QByteArray source = QByteArrayLiteral(NORVANE_SOURCE_FOLDER);
    QStringList naming;
    for (const QString& relative : filesBelow(scratch.path())) {
        QFile file(scratch.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        const QByteArray contents = file.readAll();
        const bool program = contents.startsWith("\x7f"
                                                 "ELF");
        if (contents.contains(build) || (!program && contents.contains(source)))
            naming.append(relative);
    }
    EXPECT_EQ(naming, QStringList());
}

INSTANTIATE_TEST_SUITE_P(Brands, DebianPackage, testing::Values("norvane", "tessary"),
                         [](const testing::TestParamInfo<QString>& info) {
                             return info.param.toStdString();
                         });

} // namespace
