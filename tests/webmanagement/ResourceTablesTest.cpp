#include "PropertyList.h"

#include <gtest/gtest.h>

namespace {

QVariantMap table(const QString& brand, const QString& name) {
    return PropertyList::readDictionary(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/" + brand + "/" + name);
}

class WebManagementResourceTable : public ::testing::TestWithParam<const char*> {};

// The agent finds the files it shares with the other programs through its own table; each must
// name the very file the others find under their key, or the agent reads a state nobody writes.
TEST_P(WebManagementResourceTable, NamesEachSharedFileAsTheProgramsTableDoes) {
    const QString brand = GetParam();
    const QVariantMap agent = table(brand, "Resource.plist");
    const QVariantMap programs = table(brand, "Localizable.plist");
    const QList<std::pair<const char*, const char*>> pairs = {
        {"WMConfFile", "WebmanagementFilePath"},
        {"WMConfFileTemp", "WebmanagementFilePathTemp"},
        {"WMLogFile", "WebManagementLogFilePath"},
        {"WMUserInfoFile", "LastUserLoginDetailsFilePath"},
        {"WMAppPrefFile", "ApplicationPreferenceFile"},
        {"WMMPCNameFile", "MultiplePCStateFilePath"},
        {"WMAppRootLocation", "ApplicationRootFolderPath"},
        {"WMAppUserLocation", "ApplicationUserFolderPath"},
        {"WMNotificationName", "WMNotificationName"},
    };
    for (const auto& [agentKey, programsKey] : pairs) {
        SCOPED_TRACE(agentKey);
        ASSERT_TRUE(programs.contains(programsKey));
        EXPECT_FALSE(agent.value(agentKey).toString().isEmpty());
        EXPECT_EQ(agent.value(agentKey).toString(), programs.value(programsKey).toString());
    }
}

// Brand A's URLs are used as they are; brand B's carry the web-management host first.
TEST_P(WebManagementResourceTable, GivesTheSiteUrlsThePlacesOfTheBrand) {
    const QString brand = GetParam();
    const QVariantMap agent = table(brand, "Resource.plist");
    const bool brandA = agent.value("WMApp").toString() == "NorvaneForMac";
    EXPECT_EQ(brandA, brand == "norvane");
    const int hostPlaces = brandA ? 0 : 1;
    EXPECT_EQ(agent.value("WMPOSTCGI").toString().count("%@"), hostPlaces);
    for (const char* key : {"WMCheckCGI", "WMGETCGI"}) {
        SCOPED_TRACE(key);
        const QString url = agent.value(key).toString();
        EXPECT_TRUE(url.startsWith("https://"));
        EXPECT_EQ(url.count("%@"), hostPlaces + 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Brands, WebManagementResourceTable, ::testing::Values("norvane", "tessary"));

} // namespace
