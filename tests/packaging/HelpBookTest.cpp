// Every help page the programs open is in the help book an install puts down, for each brand: the
// book's own install rule is run for the brand into a scratch prefix, and each page the programs
// name (HelpPages, with the installed resources folder) is a file there holding the section its
// anchor names.

#include "HelpPages.h"
#include "PackagingTools.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString pageText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A project of nothing but the brand's help book.
bool writeBookProject(const QString& folder, const QString& brandName) {
    QFile file(folder + "/CMakeLists.txt");
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QString("cmake_minimum_required(VERSION 3.25)\n"
                                 "project(help_book NONE)\n"
                                 "include(GNUInstallDirs)\n"
                                 "set(NORVANE_BRAND \"%1\")\n"
                                 "add_subdirectory(\"%2/resources/help\" help)\n")
                             .arg(brandName.toLower(), QStringLiteral(NORVANE_SOURCE_FOLDER));
    return file.write(text.toUtf8()) == text.toUtf8().size();
}

TEST(HelpBook, EveryPageTheProgramsOpenIsInTheInstalledBookOfEachBrand) {
    const struct {
        const char* brandName;
        bool brandA;
    } brands[] = {{"Norvane", true}, {"Tessary", false}};
    for (const auto& brand : brands) {
        SCOPED_TRACE(brand.brandName);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(writeBookProject(scratch.path(), brand.brandName));
        const ToolRun configure =
            runTool(QStringLiteral(NORVANE_CMAKE), {"-S", scratch.path(), "-B", scratch.filePath("build")});
        ASSERT_TRUE(configure.succeeded()) << configure.report();
        const QString prefix = scratch.filePath("prefix");
        const ToolRun install = runTool(QStringLiteral(NORVANE_CMAKE),
                                        {"--install", scratch.filePath("build"), "--prefix", prefix});
        ASSERT_TRUE(install.succeeded()) << install.report();

        qputenv("NORVANE_RESOURCES", QFile::encodeName(prefix + "/share/norvane"));
        for (const HelpPages::Page page : HelpPages::kAll) {
            const QUrl url = HelpPages::url(page, brand.brandA);
            const QString text = pageText(url.toLocalFile());
            EXPECT_FALSE(text.isEmpty()) << url.toString().toStdString() << " is not installed";
            if (url.hasFragment()) {
                EXPECT_TRUE(text.contains(QString("id=\"%1\"").arg(url.fragment())))
                    << url.toString().toStdString() << " names a section the page does not have";
            }
            EXPECT_TRUE(text.contains(QString("<title>%1 Help</title>").arg(brand.brandName)));
        }
        qunsetenv("NORVANE_RESOURCES");
    }
}

} // namespace
