#include "FolderNameRule.h"

#include <gtest/gtest.h>

namespace {

using Brand = FolderNameRule::Brand;

TEST(FolderNameRule, NamesBecomeOneFolderOfTheAccountAsEachKindOfAccountNamesIt) {
    const struct {
        QString name;
        Brand brand;
        bool appendMac;
        QString folder;
    } cases[] = {
        {"John's MacBook Pro (2)", Brand::Norvane, true, "JOHNSMACBOOKPRO_MAC"},
        {"John's MacBook Pro (2)", Brand::Norvane, false, "JohnsMacBookPro"},
        {"John's MacBook Pro (2)", Brand::Tessary, false, "John'sMacBookPro"},
        {"John\u2019s Laptop", Brand::Norvane, false, "JohnsLaptop"},
        {"(2)", Brand::Norvane, false, ""},
        {"$%^ !#*", Brand::Norvane, true, ""},
        {"", Brand::Norvane, true, ""},
        {"../x", Brand::Norvane, false, "x"},
        {"a/b", Brand::Norvane, false, "a_b"},
        {"a/../../b", Brand::Norvane, false, "a_.._.._b"},
        {".", Brand::Norvane, false, ""},
        {"..", Brand::Norvane, false, ""},
        {QString("de") + QChar(0) + "sk", Brand::Norvane, false, "desk"},
        {QString(255, 'a'), Brand::Norvane, false, QString(255, 'a')},
        {"\U0001F600\U0001F680", Brand::Norvane, false, ""},
        {"café", Brand::Norvane, true, "CAFÉ_MAC"},
    };
    for (const auto& test : cases) {
        const QString folder = FolderNameRule::folderName(test.name, test.brand, test.appendMac);
        EXPECT_EQ(folder, test.folder) << test.name.toStdString();
        EXPECT_FALSE(folder.contains('/') || folder.contains(QChar(0)) || folder == "." || folder == "..");
    }
}

} // namespace
