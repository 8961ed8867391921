/*
 * Runs the list, get and set calls of ExtendedAttributes against real files in a temporary folder.
 * The fixture makes a fresh file before each test and tries one raw attribute on it, so the tests
 * are skipped where the file system keeps no user attributes. The tests then write through set and
 * read back through get and list, which also shows that a refused write left nothing behind.
 * Failures are judged by the return value -1 and, for refused arguments, by errno.
 */
#include "ExtendedAttributes.h"
#include "TempRoot.h"

#include <QFile>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

class ExtendedAttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = root.path("item.txt");
        QFile created(file);
        ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        created.close();
        // Only ENOTSUP skips the test; any other failure of the probe lets it go on. The probe is
        // removed again because several tests compare the complete list of names.
        if (::setxattr(QFile::encodeName(file).constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
            GTEST_SKIP() << "the file system of the test folder has no user extended attributes";
        ::removexattr(QFile::encodeName(file).constData(), "user.probe");
    }

    TempRoot root;
    QString file;
};

TEST_F(ExtendedAttributesTest, ValuesRoundTripByteForByte) {
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end: 4 escaped bytes and 11 letters make 15.
    const QByteArray binary("\x00\x01\xff\x00zero inside", 15);
    // ext4 keeps all attributes of an item in one block: a value of 1000 bytes fits everywhere.
    const QByteArray large(1000, 'v');
    ASSERT_EQ(ExtendedAttributes::set(file, "user.binary", binary), 0);
    ASSERT_EQ(ExtendedAttributes::set(file, "user.empty", QByteArray()), 0);
    ASSERT_EQ(ExtendedAttributes::set(file, "user.größe 漢字", large), 0);

    EXPECT_EQ(ExtendedAttributes::get(file, "user.binary"), binary);
    // An empty value must come back as a value that is empty, not as no value, which is what a
    // missing attribute gives.
    EXPECT_EQ(ExtendedAttributes::get(file, "user.empty"), QByteArray(""));
    EXPECT_EQ(ExtendedAttributes::get(file, "user.größe 漢字"), large);
    // The kernel promises no order for the names, so they are sorted before the comparison.
    QStringList names = ExtendedAttributes::list(file);
    names.sort();
    EXPECT_EQ(names, QStringList({"user.binary", "user.empty", "user.größe 漢字"}));
}

TEST_F(ExtendedAttributesTest, AMissingItemOrAttributeReadsAsNothing) {
    EXPECT_TRUE(ExtendedAttributes::list(root.path("missing")).isEmpty());
    EXPECT_TRUE(ExtendedAttributes::list(file).isEmpty());
    EXPECT_FALSE(ExtendedAttributes::get(file, "user.none").has_value());
    EXPECT_FALSE(ExtendedAttributes::get(root.path("missing"), "user.none").has_value());
    EXPECT_EQ(ExtendedAttributes::set(root.path("missing"), "user.a", "b"), -1);
}

TEST_F(ExtendedAttributesTest, ASymbolicLinkIsNeverFollowed) {
    ASSERT_EQ(ExtendedAttributes::set(file, "user.target", "t"), 0);
    const QString link = root.path("link");
    ASSERT_TRUE(QFile::link(file, link));

    EXPECT_TRUE(ExtendedAttributes::list(link).isEmpty());
    EXPECT_FALSE(ExtendedAttributes::get(link, "user.target").has_value());
    // Linux keeps no user attributes on a link itself, so a write through it fails and leaves
    // the target alone.
    EXPECT_EQ(ExtendedAttributes::set(link, "user.written", "w"), -1);
    EXPECT_FALSE(ExtendedAttributes::get(file, "user.written").has_value());
}

TEST_F(ExtendedAttributesTest, NamesOutsideTheUserNamespaceOrTooLongAreRefused) {
    // The prefix "user." takes 5 bytes, so this name has exactly the greatest length and one more
    // letter must be refused.
    const QString longest = "user." + QString(ExtendedAttributes::maximumNameLength - 5, 'n');
    EXPECT_TRUE(ExtendedAttributes::isValidName(longest));
    ASSERT_EQ(ExtendedAttributes::set(file, longest, "ok"), 0);

    // The name with a zero character would reach a C call cut to "user.a". The last one has 131
    // characters but 257 bytes in UTF-8, above the 255 Linux allows, so the length has to be
    // counted in encoded bytes.
    const QString refused[] = {"",
                               "user.",
                               "user",
                               "security.selinux",
                               "trusted.evil",
                               "system.posix_acl_access",
                               "USER.upper",
                               QString("user.a") + QChar(0) + "b",
                               longest + "n",
                               "user." + QString(126, QChar(0x00e9))};
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ExtendedAttributes::isValidName(name));
        // Cleared so that a code left by the round before cannot pass for this one.
        errno = 0;
        EXPECT_EQ(ExtendedAttributes::set(file, name, "x"), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(ExtendedAttributes::get(file, name).has_value());
    }
    EXPECT_EQ(ExtendedAttributes::list(file), QStringList{longest});
}

TEST_F(ExtendedAttributesTest, AValueAboveTheKernelLimitIsRefusedBeforeTheCall) {
    errno = 0;
    EXPECT_EQ(
        ExtendedAttributes::set(file, "user.big", QByteArray(ExtendedAttributes::maximumValueSize + 1, 'b')),
        -1);
    // Linux itself answers an oversized value with E2BIG, so EINVAL tells that the kernel was not
    // asked.
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(ExtendedAttributes::list(file).isEmpty());
}

} // namespace
