// The service's host roles come from the configuration table of either brand.
#include "ServiceHosts.h"
#include "PropertyList.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

namespace {

// The test parameter is the brand whose root is set up. The root is a member, so it is in place
// before a test body makes its first lookup.
class ServiceHostsTest : public ::testing::TestWithParam<const char*> {
protected:
    TempRoot root{GetParam()};
};

} // namespace

TEST_P(ServiceHostsTest, QuotaServersAndWebHostsMapBothWays) {
    const struct {
        QString quota;
        QString web;
    } pairs[] = {{"quota1.tessary.example", "web1.tessary.example"},
                 {"quota5.tessary.example", "web5.tessary.example"}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(ServiceHosts::quotaServerForWebHost(pair.web), pair.quota);
        EXPECT_EQ(ServiceHosts::webHostForQuotaServer(pair.quota), pair.web);
    }
    // Strangers give an empty string, not the name passed in. The last one is a known quota
    // server: it is refused here because the lookup has a direction.
    for (const QString& stranger :
         {QString(), QString("web6.tessary.example"), QString("quota1.tessary.example")})
        EXPECT_EQ(ServiceHosts::quotaServerForWebHost(stranger), QString()) << stranger.toStdString();
    EXPECT_EQ(ServiceHosts::webHostForQuotaServer("web1.tessary.example"), QString());
}

// Hosts without a replacement come back unchanged, and so does an empty name.
TEST_P(ServiceHostsTest, TheWebDAVHostIsServedByTheMainWebHost) {
    EXPECT_EQ(ServiceHosts::webServerFor("webdav.tessary.example"), "www.tessary.example");
    EXPECT_EQ(ServiceHosts::webServerFor("web3.tessary.example"), "web3.tessary.example");
    EXPECT_EQ(ServiceHosts::webServerFor(""), "");
}

// Two main hosts share one listing host; a numbered web host or an address with a port lists on
// itself.
TEST_P(ServiceHostsTest, TheServiceWebHostsListOnTheWebDAVHost) {
    const struct {
        QString serverAddress;
        QString listingHost;
    } cases[] = {{"www.tessary.example", "webdav.tessary.example"},
                 {"account.tessary.example", "webdav.tessary.example"},
                 {"web2.tessary.example", "web2.tessary.example"},
                 {"127.0.0.1:8443", "127.0.0.1:8443"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ServiceHosts::listingHostFor(c.serverAddress), c.listingHost)
            << c.serverAddress.toStdString();
}

// Both brands must meet the same expectations, so the three tests above give six runs.
INSTANTIATE_TEST_SUITE_P(Brands, ServiceHostsTest, ::testing::Values("norvane", "tessary"));

TEST(ServiceHosts, ATableWithoutTheHostsMapsNothing) {
    TempRoot root;
    // The table is read, stripped and written back before the first lookup, so its other keys stay
    // as they were.
    QVariantMap table = PropertyList::read(root.localizableTablePath()).toMap();
    for (const char* key :
         {"QuotaServerHosts", "QuotaWebHosts", "WebDAVHost", "WebDAVReplacementHost", "ListingWebHosts",
          "MainWebHosts", "MainWebHostStorageServers", "MainWebHostQuotaServers"})
        table.remove(key);
    // Fatal, because with the old table still in place the checks below would test the full
    // mapping.
    ASSERT_TRUE(PropertyList::write(root.localizableTablePath(), table));
    // Without a table the quota lookup yields nothing, while the two host replacements hand back
    // their argument.
    EXPECT_EQ(ServiceHosts::quotaServerForWebHost("web1.tessary.example"), QString());
    EXPECT_EQ(ServiceHosts::webServerFor("webdav.tessary.example"), "webdav.tessary.example");
    EXPECT_EQ(ServiceHosts::listingHostFor("www.tessary.example"), "www.tessary.example");
    EXPECT_FALSE(ServiceHosts::storageServersForMainHost("www.tessary.example").has_value());
}
