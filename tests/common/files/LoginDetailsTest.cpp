/*
 * Checks LoginDetails on files in a temporary folder: each field read from a stored file, an
 * update through a callback, and the cases in which the file must not be touched. Details gives
 * named fields as well as free entries, whose keys are host or user names in the same dictionary.
 * The results of an update are read back through PropertyList, so they do not depend on the class
 * under test. The last case has two writers store entries under different hosts.
 */
#include "LoginDetails.h"
#include "PropertyList.h"
#include "SharedFileChecks.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Login details as the application writes them at login, with the entries the daemon adds: the
// storage server of the web host, the quota server of the storage server, the classic user's
// web host. The passwords ("s3cret", "pass") are stored scrambled.
const QByteArray kStoredDetails = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>NorvaneUsername</key>
	<string>alice@example.com</string>
	<key>NorvanePassword</key>
	<string>æfÆäÊè</string>
	<key>NorvaneQuota</key>
	<string>2147483648</string>
	<key>Username</key>
	<string>alice</string>
	<key>Password</key>
	<string>àÂææ</string>
	<key>TessaryUserName</key>
	<string>alice</string>
	<key>UserAtServer</key>
	<string>alice@localhost::tessary</string>
	<key>serverName</key>
	<string>s1.example.net</string>
	<key>quotaServername</key>
	<string>quota1.example.net</string>
	<key>www.example.net</key>
	<string>s1.example.net</string>
	<key>alice</key>
	<string>www.example.net</string>
</dict>
</plist>
)";

} // namespace

TEST(LoginDetails, DetailsInTheStoredFormatGiveEveryField) {
    // Ties the scrambled texts in kStoredDetails to the function that makes them. Should the
    // scrambling change, the case stops here and does not go on to blame the reading of the
    // passwords.
    ASSERT_EQ(tessaryExtension::encryptedString("s3cret"), QString::fromUtf8("æfÆäÊè"));
    ASSERT_EQ(tessaryExtension::encryptedString("pass"), QString::fromUtf8("àÂææ"));
    TempRoot root;
    const QString path = root.path("LoginDetails-alice.plist");
    writeBytes(path, kStoredDetails);
    const LoginDetails::Details details = LoginDetails(path).read();
    EXPECT_EQ(details.norvaneUsername(), "alice@example.com");
    // The passwords come back in clear, although the file has them scrambled; callers must not
    // unscramble them again.
    EXPECT_EQ(details.norvanePassword(), "s3cret");
    // The quota is passed on as the text it is stored as, without turning it into a number.
    EXPECT_EQ(details.norvaneQuota(), "2147483648");
    EXPECT_EQ(details.username(), "alice");
    EXPECT_EQ(details.password(), "pass");
    EXPECT_EQ(details.tessaryUserName(), "alice");
    EXPECT_EQ(details.userAtServer(), "alice@localhost::tessary");
    EXPECT_EQ(details.serverName(), "s1.example.net");
    EXPECT_EQ(details.quotaServerName(), "quota1.example.net");
    EXPECT_EQ(details.entry("www.example.net"), "s1.example.net");
    EXPECT_EQ(details.entry("alice"), "www.example.net");
    // The flag chooses between two accounts of one login: true gives the mail address, false the
    // short name.
    EXPECT_EQ(details.accountUser(true), "alice@example.com");
    EXPECT_EQ(details.accountUser(false), "alice");
}

TEST(LoginDetails, AnUpdateKeepsWhatItDoesNotChange) {
    TempRoot root;
    const QString path = root.path("LoginDetails-alice.plist");
    writeBytes(path, kStoredDetails);
    // Taken before the update, so the expected result starts from all that was stored, the
    // scrambled passwords included. An entry dropped or scrambled a second time would show up in
    // the comparison.
    const QVariantMap before = PropertyList::readDictionary(path);
    ASSERT_TRUE(LoginDetails(path).update([](LoginDetails::Details& details) {
        details.setServerName("s2.example.net");
        details.setQuotaServerName("quota2.example.net");
        details.setUserAtServer("alice@s2.example.net::tessary");
        // A host without an entry so far gets a new key, whereas the three setters above replace
        // values under fixed keys.
        details.setEntry("s2.example.net", "quota2.example.net");
        return true;
    }));
    QVariantMap expected = before;
    expected["serverName"] = "s2.example.net";
    expected["quotaServername"] = "quota2.example.net";
    expected["UserAtServer"] = "alice@s2.example.net::tessary";
    expected["s2.example.net"] = "quota2.example.net";
    EXPECT_EQ(PropertyList::readDictionary(path), expected);
    // In Qt's permission flags the two lowest hex digits stand for the group and for others, so
    // the mask 0x0077 must find nothing: only the owner may use a file with passwords.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
}

TEST(LoginDetails, DamagedDetailsGiveNothingAndAreNeverWrittenOver) {
    for (const FileDamage& damage : propertyListDamages()) {
        TempRoot root;
        const QString path = root.path("LoginDetails-alice.plist");
        damage.apply(path);
        const qint64 size = QFileInfo(path).size();
        // Damage is not reported by read(): the caller gets empty details, the same as for a file
        // without entries.
        EXPECT_TRUE(LoginDetails(path).read().isEmpty()) << damage.name;
        // The callback has a real change to store, so the refusal is due to the damaged file
        // alone.
        EXPECT_FALSE(LoginDetails(path).update([](LoginDetails::Details& details) {
            details.setServerName("s2.example.net");
            return true;
        })) << damage.name;
        EXPECT_EQ(QFileInfo(path).size(), size) << damage.name;
    }
}

TEST(LoginDetails, ALinkAndTheFileBehindItStayAsTheyAre) {
    TempRoot root;
    const QString target = root.path("Elsewhere.plist");
    writeBytes(target, kStoredDetails);
    const QString path = root.path("LoginDetails-alice.plist");
    ASSERT_TRUE(QFile::link(target, path));
    // The callback asks for a write without changing a value. The link alone must be enough to
    // refuse it.
    EXPECT_FALSE(LoginDetails(path).update([](LoginDetails::Details&) { return true; }));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(bytesOf(target), kStoredDetails);
}

TEST(LoginDetails, TwoProgramsStoringServersAtOnceLoseNoEntry) {
    TempRoot root;
    const LoginDetails details(root.path("LoginDetails-alice.plist"));
    const auto writer = [&details](const QString& host) {
        // The host is copied into the writer, as the reference given to this function need not
        // last as long. The inner callback may use references, since it is needed only during
        // update().
        return EntryWriter{[&details, host](int round) {
                               return details.update([&](LoginDetails::Details& stored) {
                                   stored.setEntry(host, QString::number(round));
                                   return true;
                               });
                           },
                           [&details, host] {
                               const QString entry = details.read().entry(host);
                               // An empty text is no stored round. Without this check toInt()
                               // would turn it into 0, which looks like a finished round 0.
                               return entry.isEmpty() ? -1 : entry.toInt();
                           }};
    };
    // Both hosts are keys in the same file, so an update that wrote back old details would undo
    // the other host's latest round.
    EXPECT_EQ(lostUpdatesOfTwoWriters(writer("www.example.net"), writer("s1.example.net")).toStdString(), "");
}
