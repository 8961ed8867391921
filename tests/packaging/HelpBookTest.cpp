// The help book of each brand, as the install's own script puts it down into a scratch folder
// under a strict umask: every page the programs open is there, readable by all, names its brand,
// and every link between the book's pages leads to a page of the book.

#include "HelpPages.h"
#include "PackagingTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Brand {
    const char* package;
    const char* name;
    bool brandA;
};

QString helpPageText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The relative links of a page, each resolved against the page's folder.
QStringList linkedPages(const QString& page) {
    QStringList linked;
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)\""));
    for (const QRegularExpressionMatch& match : link.globalMatch(helpPageText(page)))
        linked << QDir::cleanPath(QFileInfo(page).path() + "/" + match.captured(1));
    return linked;
}

TEST(HelpBook, EachBrandsBookHoldsEveryPageTheProgramsOpen) {
    const Brand brands[] = {{"norvane", "Norvane", true}, {"tessary", "Tessary", false}};
    for (const Brand& brand : brands) {
        SCOPED_TRACE(brand.package);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        const QString destination = scratch.filePath("share ø/norvane");
        ASSERT_TRUE(QDir().mkpath(destination));
        const mode_t previousUmask = ::umask(0077);
        const ToolRun install =
            runTool(QStringLiteral(NORVANE_CMAKE),
                    {"-DNORVANE_BRAND=" + QString(brand.package),
                     "-DNORVANE_BRAND_NAME=" + QString(brand.name), "-DHELP_DESTINATION=" + destination, "-P",
                     QStringLiteral(NORVANE_SOURCE_FOLDER) + "/resources/help/InstallHelpBook.cmake"});
        ::umask(previousUmask);
        ASSERT_TRUE(install.succeeded()) << install.report();

        const QStringList opened = HelpPages::all(brand.brandA);
        ASSERT_FALSE(opened.isEmpty());
        for (const QString& page : opened) {
            SCOPED_TRACE(page.toStdString());
            const QString text = helpPageText(destination + "/" + page);
            EXPECT_TRUE(text.contains(QString(brand.name) + " Help")) << "missing, or not the brand's page";
        }
        for (const QString& page : HelpPages::all(!brand.brandA))
            EXPECT_FALSE(QFileInfo::exists(destination + "/" + page)) << page.toStdString();
        EXPECT_EQ(wrongModes(destination, {"", ""}), QStringList());
        for (const QString& page : filesBelow(destination))
            for (const QString& linked : linkedPages(destination + "/" + page))
                EXPECT_TRUE(QFileInfo(linked).isFile())
                    << page.toStdString() << " links to " << linked.toStdString();
    }
}

} // namespace
