/*
 * Checks that extended attributes written through the wrapper, singly or as a whole dictionary,
 * can be read back from a real file. Each test gets a new file in its own temporary root. The
 * fixture first probes whether the file system takes user attributes and skips the test where it
 * does not.
 */
#include "NVXattrWrapper.h"
#include "TempRoot.h"

#include <QFile>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

class NVXattrWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = root.path("photo.jpg");
        QFile created(file);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        created.close();
        // Only ENOTSUP skips the test; after another probe error it still runs. The probe
        // attribute is removed again because the tests compare the file's whole attribute set.
        if (::setxattr(QFile::encodeName(file).constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
            GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
        ::removexattr(QFile::encodeName(file).constData(), "user.probe");
    }

    TempRoot root;
    QString file;
};

TEST_F(NVXattrWrapperTest, AllAttributesRoundTripThroughADictionary) {
    // The blob starts with a zero byte, so its length is given: without the 2, QByteArray would
    // stop there and be empty.
    const QVariantMap attributes{{"user.tag", QByteArray("red")}, {"user.blob", QByteArray("\x00\x01", 2)}};
    EXPECT_TRUE(NVXattrWrapper::setAllXattributes(attributes, file, false));
    EXPECT_EQ(NVXattrWrapper::allXattributes(file, false), attributes);
    EXPECT_EQ(NVXattrWrapper::dataForKey("user.tag", file, false), QByteArray("red"));
    // Null, not just empty, is what tells a missing attribute from one with an empty value.
    EXPECT_TRUE(NVXattrWrapper::dataForKey("user.none", file, false).isNull());
    EXPECT_EQ(NVXattrWrapper::setData("blue", "user.tag", file, false), 0);
    EXPECT_EQ(NVXattrWrapper::dataForKey("user.tag", file, false), QByteArray("blue"));
}

// A dictionary read back from the account is outside input: a bad entry is skipped and
// reported, the good ones are still set.
TEST_F(NVXattrWrapperTest, BadEntriesOfADictionaryAreSkippedAndReported) {
    // Two kinds of bad entry: a name outside the user namespace, and a value that is a map instead
    // of bytes.
    const QVariantMap attributes{{"user.good", QByteArray("g")},
                                 {"trusted.root-only", QByteArray("t")},
                                 {"user.not-bytes", QVariantMap{{"a", 1}}}};
    EXPECT_FALSE(NVXattrWrapper::setAllXattributes(attributes, file, false));
    EXPECT_EQ(NVXattrWrapper::allXattributes(file, false), QVariantMap({{"user.good", QByteArray("g")}}));
}

TEST_F(NVXattrWrapperTest, TheFollowLinksFlagNeverReachesTheLinkTarget) {
    ASSERT_EQ(NVXattrWrapper::setData("t", "user.target", file, false), 0);
    const QString link = root.path("link");
    ASSERT_TRUE(QFile::link(file, link));
    // The target carries user.target, so an empty list proves that the link was not followed.
    // Linux allows user attributes only on regular files and directories, so writing to the link
    // itself has to fail.
    EXPECT_TRUE(NVXattrWrapper::allKeysAtPath(link, true).isEmpty());
    EXPECT_NE(NVXattrWrapper::setData("w", "user.through", link, true), 0);
    EXPECT_TRUE(NVXattrWrapper::dataForKey("user.through", file, false).isNull());
}

} // namespace
