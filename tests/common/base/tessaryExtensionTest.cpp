/*
 * Exercises the tessaryExtension free functions: reversible scrambling of texts, number grouping,
 * percent escaping, substring and wildcard helpers, path tests and text files. Most tests loop
 * over a local table and stream the input into the failure message, so a failing row can be
 * identified. Scrambling is checked unit by unit in memory and then through a property list on
 * disk, because the scrambled form has to survive being stored. Several tests treat a null QString
 * and an empty one as different answers, null meaning absent or failed. Tests that touch files
 * work below a TempRoot.
 */
#include "tessaryExtension.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tessaryExtension;

namespace {

QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (char16_t unit : list)
        text.append(QChar(unit));
    return text;
}

// Gives -1 when the file cannot be examined, a value no real mode can equal, so a missing file
// fails the comparison.
int modeOf(const QString& path) {
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Masks off the file type and keeps the permission bits together with setuid, setgid and
    // sticky.
    return int(status.st_mode & 07777);
}

} // namespace

// ---- scrambling

TEST(Scrambling, KeepsTheStoredFormOfTextsBelowU8000) {
    // Each code unit is doubled: 'a' is 0x61 and becomes 0xC2, 'b' 0x62 becomes 0xC4, 'c' 0x63
    // becomes 0xC6.
    EXPECT_EQ(encryptedString("abc"), units({0xC2, 0xC4, 0xC6}));
    EXPECT_EQ(decryptedString(units({0xC2, 0xC4, 0xC6})), "abc");
    EXPECT_TRUE(encryptedString(QString("")).isEmpty());
    // QString compares null and empty as equal, so isNull has to be asked separately to show that
    // the difference survives.
    EXPECT_FALSE(encryptedString(QString("")).isNull());
    EXPECT_TRUE(encryptedString(QString()).isNull());
    EXPECT_TRUE(decryptedString(QString()).isNull());
}

// Tells whether a single unit may stand in XML 1.0 text: of the control characters only tab, line
// feed and carriage return, no lone surrogate, and neither U+FFFE nor U+FFFF.
static bool isStorableUnit(char16_t unit) {
    if (unit < 0x20)
        return unit == 0x09 || unit == 0x0A || unit == 0x0D;
    return !(unit >= 0xD800 && unit <= 0xDFFF) && unit != 0xFFFE && unit != 0xFFFF;
}

// Every code unit, one at a time: where the double of a unit can stand in a file, the
// scrambled form is exactly the doubling that stored files carry (so an older reader still
// decodes it); every other unit is escaped into storable units; every unit comes back.
TEST(Scrambling, RoundTripsEveryCodeUnitInAStorableForm) {
    // The counter is wider than 16 bits on purpose; a char16_t would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (uint value = 0; value <= 0xFFFF; ++value) {
        const char16_t unit = char16_t(value);
        const QString plain(QChar{unit});
        const QString scrambled = encryptedString(plain);
        // Below 0x8000 the double still fits in 16 bits, but it may be unusable: 0x6C34 doubles to
        // 0xD868, a surrogate, and 0x04 to 0x08, a control character. Both must be escaped,
        // whereas 0x05 doubles to 0x0A and is stored directly.
        if (unit < 0x8000 && isStorableUnit(char16_t(unit * 2))) {
            ASSERT_EQ(scrambled, QString(QChar{char16_t(unit * 2)})) << value;
        } else {
            ASSERT_EQ(scrambled.size(), 3) << value;
            // The escape starts with 0x21, an odd value. A doubled unit is always even, so the
            // decoder can tell the two forms apart.
            ASSERT_EQ(scrambled[0].unicode(), 0x21) << value;
        }
        for (const QChar stored : scrambled)
            ASSERT_TRUE(isStorableUnit(stored.unicode())) << value;
        ASSERT_EQ(decryptedString(scrambled), plain) << value;
    }
}

// Values that the original stored are all even units; they decode as they always did.
TEST(Scrambling, DecodesEveryEarlierStoredUnitAsBefore) {
    // Steps through even values only, and includes some that are no longer produced by scrambling:
    // 0xD868, for example, must still decode to 0x6C34.
    for (uint value = 0; value <= 0xFFFF; value += 2)
        ASSERT_EQ(decryptedString(QString(QChar{char16_t(value)}))[0].unicode(), char16_t(value >> 1))
            << value;
}

// The scrambled secret must come back whole from the property list it is kept in.
TEST(Scrambling, RoundTripsTextsBeyondU8000ThroughAStoredFile) {
    TempRoot root;
    const QString texts[] = {
        QString::fromUtf8("p\xC3\xA4ssw\xC3\xB6rd"),               // below U+8000 throughout
        QString::fromUtf8("\xE9\x9B\xBB\xE8\x85\xA6\xE6\xBC\xA2"), // U+96FB U+8166 U+6F22
        QString::fromUtf8("\xE6\xB0\xB4\xE6\xB8\xAF"),             // U+6C34 U+6E2F: doubles are surrogates
        QString::fromUtf8("\xF0\x9F\x98\x80 smile"),               // U+1F600, a surrogate pair
        QString::fromUtf8("\xEF\xAC\x80\xEF\xBF\xBD\xEF\xBF\xBF"), // U+FB00 U+FFFD U+FFFF
        QString::fromUtf8("tab\there\x01"),                        // control characters
    };
    const QString path = root.path("secret.plist");
    for (const QString& text : texts) {
        // Each text replaces the previous file, and the value is read back from disk, so a unit
        // the file format cannot hold would show up as a mismatch.
        ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"Password", encryptedString(text)}}));
        const QString stored = PropertyList::readDictionary(path).value("Password").toString();
        EXPECT_EQ(decryptedString(stored), text) << text.toStdString();
    }
}

// ---- number format

TEST(NumberFormat, GroupsTheLastThreeDigitsThenTwos) {
    // Only the number at the start counts, so "  42 files" gives 42, and negative or unreadable
    // input gives 0. Halves go to the even neighbour: 2.5 becomes 2 but 3.5 becomes 4. Grouping
    // takes three digits from the right and then pairs, so 1234567 splits into 567, 34 and 12 and
    // reads "12,34,567".
    const std::pair<const char*, const char*> cases[] = {
        {"-5", "0"},
        {"0", "0"},
        {"", "0"},
        {"abc", "0"},
        {"0.4", "0"},
        {"5", "5"},
        {"999", "999"},
        {"1000", "1,000"},
        {"12345", "12,345"},
        {"123456", "1,23,456"},
        {"1234567", "12,34,567"},
        {"123456789", "12,34,56,789"},
        {"  42 files", "42"},
        {"+7", "7"},
        {"2.5", "2"},
        {"3.5", "4"},
        {"1e3", "1,000"},
        {"1234.7", "1,235"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(numberFormat(text), expected) << text;
}

// ---- percent escaping

TEST(PercentEscapes, EscapeTheUtf8BytesOfEachSet) {
    // One input with the result of each of the three escape sets: plain, share and key.
    struct Case {
        QString text;
        QString plain;
        QString share;
        QString key;
    };
    // The sets differ only in the punctuation row: share also escapes '_', while key leaves '_'
    // alone and escapes the exclamation mark, the apostrophe, the parentheses, '/' and '~'.
    // Characters past ASCII become one escape per UTF-8 byte, so the emoji yields four.
    const Case cases[] = {
        {"abcXYZ019", "abcXYZ019", "abcXYZ019", "abcXYZ019"},
        {"a b", "a%20b", "a%20b", "a%20b"},
        {";?:@&=$+{}<>,", "%3B%3F%3A%40%26%3D%24%2B%7B%7D%3C%3E%2C",
         "%3B%3F%3A%40%26%3D%24%2B%7B%7D%3C%3E%2C", "%3B%3F%3A%40%26%3D%24%2B%7B%7D%3C%3E%2C"},
        {"!'()*-./_~", "!'()*-./_~", "!'()*-./%5F~", "%21%27%28%29*-.%2F_%7E"},
        {"%#\"[]\\^`|", "%25%23%22%5B%5D%5C%5E%60%7C", "%25%23%22%5B%5D%5C%5E%60%7C",
         "%25%23%22%5B%5D%5C%5E%60%7C"},
        {QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"), "%C3%A9%F0%9F%98%80", "%C3%A9%F0%9F%98%80",
         "%C3%A9%F0%9F%98%80"},
        {QString("\t\n\x7F"), "%09%0A%7F", "%09%0A%7F", "%09%0A%7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringByAddingRFC3875PercentEscapesUsingEncoding(c.text), c.plain) << c.text.toStdString();
        EXPECT_EQ(stringByAddingRFC3875PercentEscapesUsingEncodingForShare(c.text), c.share)
            << c.text.toStdString();
        EXPECT_EQ(stringByAddingRFC3875PercentEscapesUsingEncodingForKey(c.text), c.key)
            << c.text.toStdString();
    }
}

TEST(PercentEscapes, ReplacingDecodesWhatEachSetEscaped) {
    // Holds a bare '%' that is not an escape. It comes back only because the encoders turn it into
    // %25, and one decoder has to undo all three sets.
    const QString text = QString::fromUtf8("p@ss w%rd/&=+_~\xE2\x82\xAC\xF0\x9F\x98\x80?#");
    EXPECT_EQ(stringByReplacingRFC3875PercentEscapesUsingEncoding(
                  stringByAddingRFC3875PercentEscapesUsingEncoding(text)),
              text);
    EXPECT_EQ(stringByReplacingRFC3875PercentEscapesUsingEncoding(
                  stringByAddingRFC3875PercentEscapesUsingEncodingForShare(text)),
              text);
    EXPECT_EQ(stringByReplacingRFC3875PercentEscapesUsingEncoding(
                  stringByAddingRFC3875PercentEscapesUsingEncodingForKey(text)),
              text);
}

TEST(PercentEscapes, ReplacingRefusesMalformedEscapesAndInvalidUtf8) {
    // Hex digits may be in either case, '+' is not turned into a blank, and characters past ASCII
    // may stand unescaped. A truncated or non-hex escape makes the whole result null, as do bytes
    // that are not UTF-8: FF never occurs in it, and C3 needs a second byte.
    const std::pair<QString, QString> cases[] = {
        {"%41%42c", "ABc"},
        {"caf%c3%a9", QString::fromUtf8("caf\xC3\xA9")},
        {"a+b", "a+b"},
        {QString::fromUtf8("d\xC3\xA9j\xC3\xA0"), QString::fromUtf8("d\xC3\xA9j\xC3\xA0")},
        {"", ""},
        {"100%", QString()},
        {"%4", QString()},
        {"%zz", QString()},
        {"%FF", QString()},
        {"%C3", QString()},
    };
    for (const auto& [escaped, expected] : cases) {
        const QString decoded = stringByReplacingRFC3875PercentEscapesUsingEncoding(escaped);
        EXPECT_EQ(decoded, expected) << escaped.toStdString();
        // Equality alone would accept "" where null is expected, and the caller needs null to
        // recognise a refused text.
        EXPECT_EQ(decoded.isNull(), expected.isNull()) << escaped.toStdString();
    }
}

// ---- small text operations

TEST(TextOperations, PosixPathEscapesItsFifteenCharactersOnly) {
    EXPECT_EQ(posixPathForString("/a`~!#&*()[]?';<>b"), "/a\\`\\~\\!\\#\\&\\*\\(\\)\\[\\]\\?\\'\\;\\<\\>b");
    EXPECT_EQ(posixPathForString("/my dir/$x|\"y\"\\z"), "/my dir/$x|\"y\"\\z");
}

TEST(TextOperations, TrimAndReverse) {
    EXPECT_EQ(trimCharactersAtFirstandLast(" \t\n a b \r\n"), "a b");
    EXPECT_EQ(reverseString("abc"), "cba");
    EXPECT_EQ(reverseString(""), "");
    // The emoji is a surrogate pair in UTF-16. Reversing unit by unit would swap its halves and
    // leave invalid text, so the pair has to move as one.
    EXPECT_EQ(reverseString(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                              "b")),
              QString::fromUtf8("b\xF0\x9F\x98\x80"
                                "a"));
}

TEST(TextOperations, SubStringBetweenMarkersNeverFails) {
    struct Case {
        QString text, from, to;
        // Chooses the last pair of markers instead of the first.
        bool backward;
        QString expected;
    };
    // In "a(b)c(d)e" the forward search takes the markers at 1 and 3 and gives "b", the backward
    // one those at 5 and 7 and gives "d". In "a(b)c(" the last '(' has no ')' after it, so the
    // backward result is empty rather than falling back to the earlier pair. A missing, reversed
    // or empty marker also gives an empty text.
    const Case cases[] = {
        {"size[1234]", "[", "]", false, "1234"},
        {"a(b)c(d)e", "(", ")", false, "b"},
        {"a(b)c(d)e", "(", ")", true, "d"},
        {"[]", "[", "]", false, ""},
        {"<x>value</x>", "<x>", "</x>", false, "value"},
        {"no markers", "[", "]", false, ""},
        {"only [start", "[", "]", false, ""},
        {"only end]", "[", "]", false, ""},
        {"]reversed[", "[", "]", false, ""},
        {"a(b)c(", "(", ")", true, ""},
        {"((", "(", "(", false, ""},
        {"a[b]", "", "]", false, ""},
        {"", "[", "]", false, ""},
    };
    for (const Case& c : cases) {
        const QString result = subStringFromStringToStringIsBackward(c.text, c.from, c.to, c.backward);
        EXPECT_EQ(result, c.expected) << c.text.toStdString() << (c.backward ? " backward" : "");
        // The shorter function has no direction argument and must agree with the forward search.
        if (!c.backward) {
            EXPECT_EQ(subStringFromStringToString(c.text, c.from, c.to), c.expected);
        }
    }
}

// ---- wildcard matching

TEST(WildcardMatch, MatchesLikeACaseInsensitiveLike) {
    struct Case {
        QString text;
        QString pattern;
        bool matches;
    };
    // Without a wildcard the pattern may occur anywhere, so "doc" matches "MyDocs.txt". With one
    // it must cover the text to its end, or the last path component, which is how "?.txt" matches
    // "/long/path/x.txt". An empty pattern matches, a null one does not. A backslash is an
    // ordinary character here, unlike in TSUtility::isStringMatchesPattern. The final row has many
    // stars and no 'b' to find, where plain backtracking would try a huge number of splits.
    const Case cases[] = {
        {"MyDocs.txt", "doc", true},
        {"MyDocs.txt", "pdf", false},
        {"a.txt", "*.TXT", true},
        {"/Users/x/a.txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"a", "?", true},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "?", true},
        {"ab", "?", false},
        {"", "?", false},
        {"x.txt", "?.txt", true},
        {"/long/path/x.txt", "?.txt", true},
        {".txt", "?.txt", false},
        {"anything", "", true},
        {"anything", QString(), false},
        {"a\\b.txt", "a\\b", true},
        {"ab.txt", "a\\b", false},
        {"a\\b", "*\\?", true},
        {QString::fromUtf8("\xC3\x89T\xC3\x89.doc"), QString::fromUtf8("\xC3\xA9t\xC3\xA9"), true},
        // Capitals before the first character past ASCII are folded too.
        {QString::fromUtf8("REPORT-\xC3\x89T\xC3\x89.doc"), QString::fromUtf8("report-\xC3\xA9t\xC3\xA9"),
         true},
        // A name longer than any buffer kept for it.
        {QString(2000, 'A') + "/Final.TXT", "*a/final.txt", true},
        {QString(2000, 'A') + "/Final.TXT", "*b/final.txt", false},
        {"report-2024-final.pdf", "report*final*", true},
        {"report-2024-final.pdf", "report*final", false}, // a wildcard pattern runs to the end
        {"report-2024-final.pdf", "report*draft*", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isStringMatchesExpression(c.text, c.pattern), c.matches)
            << c.text.toStdString() << " ~ " << c.pattern.toStdString();
}

// ---- path tests

TEST(PathTests, IsOSFileKeepsTheCompatibilityRules) {
    // Only the first component counts, taken from the root or from below a mounted volume. Under
    // /Volumes/Disk anything inside tmp qualifies, while at the root "/tmp" does but "/tmp/a" does
    // not. Names are compared whole, so "home2" is not "home", and "Docs/tmp" fails because tmp is
    // not directly below the volume.
    const std::pair<const char*, bool> cases[] = {
        {"/tmp", true},
        {"/home", true},
        {"/Desktop DB", true},
        {"/Volumes", true},
        {"/tmp/a", false},
        {"/usr/bin", false},
        {"/Volumes/Disk", false},
        {"/Volumes/Disk/tmp", true},
        {"/Volumes/Disk/tmp/a/b", true},
        {"/Volumes/Disk/Volumes", true},
        {"/Volumes/Disk/Desktop DB", true},
        {"/Volumes/Disk/mach_kernel.ctfsys", true},
        {"/Volumes/Disk/home2", false},
        {"/Volumes/Disk/Docs/tmp", false},
        {"", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(isOSFile(path), expected) << path;
}

TEST(PathTests, FileVisibleAndHiddenFolders) {
    // Only "." and ".." as the last component are invisible, with a trailing slash ignored. Names
    // that merely start with dots, such as ".hidden" or "..b", count as visible.
    EXPECT_FALSE(fileVisible("/a/.."));
    EXPECT_FALSE(fileVisible("/a/."));
    EXPECT_FALSE(fileVisible(".."));
    EXPECT_FALSE(fileVisible("/a/../"));
    EXPECT_TRUE(fileVisible("/a/.hidden"));
    EXPECT_TRUE(fileVisible("/a/..b"));
    EXPECT_TRUE(fileVisible("/"));

    EXPECT_TRUE(isChildOfHiddenFolder("/a/.b/c"));
    // The hidden component may be the last one, so the item itself counts and not only its
    // parents.
    EXPECT_TRUE(isChildOfHiddenFolder("/a/.c"));
    EXPECT_FALSE(isChildOfHiddenFolder("/a/b.c/d"));
    // The dot has to follow a slash, so a relative path that begins with a hidden name is not
    // recognised.
    EXPECT_FALSE(isChildOfHiddenFolder(".a/b"));
}

TEST(PathTests, IsChildOfFolderMatchesWholeFolders) {
    struct Case {
        const char* folder;
        const char* path;
        bool child;
    };
    // "/a" does not hold "/ab/c", since the match must end at a separator, and a folder is not its
    // own child. The root and a folder given with a trailing slash need care, because adding
    // another separator to them would match nothing.
    const Case cases[] = {
        {"/a", "/a/b", true},  {"/a", "/a/b/c", true}, {"/a", "/ab/c", false}, {"/a", "/a", false},
        {"/a", "/", false},    {"/a/b", "/a", false},  {"/", "/a", true},      {"/", "/", false},
        {"/a/", "/a/b", true}, {"/a/", "/a/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isChildOfFolder(c.folder, c.path), c.child) << c.folder << " holds " << c.path;
}

// The argument order is the reverse of isChildOfFolder: the path comes first, then the folder.
TEST(PathTests, IsSuperStringOfComparesStandardisedAncestors) {
    TempRoot root;
    struct Case {
        QString path;
        QString folder;
        bool below;
    };
    // Both sides are cleaned before comparing: doubled slashes, "." and ".." are resolved and "~"
    // becomes the home folder, so "/a/x/../b" is read as "/a/b". Here equal paths count as below,
    // which isChildOfFolder refuses.
    const Case cases[] = {
        {"/a/b/c", "/a", true},
        {"/a/b/c", "/a/b", true},
        {"/a/b", "/a/b/", true},
        {"/a//b/./c", "/a/b", true},
        {"/a/x/../b", "/a/b", true},
        {"/a", "/", true},
        {"/ab/c", "/a", false},
        {"/a", "/a/b", false},
        {"/b/c", "/a", false},
        {"~/Documents/x", HostPaths::homeFolder(), true},
        {"~/Documents/x", HostPaths::homeFolder() + "/Documents", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSuperStringOf(c.path, c.folder), c.below)
            << c.path.toStdString() << " below " << c.folder.toStdString();
}

TEST(PathTests, IsAnyNonExistentDirectoryInPathReportsTheHighestMissingFolder) {
    TempRoot root;
    const QString base = root.path("base");
    ASSERT_TRUE(QDir().mkpath(base + "/present/deeper"));

    // A marker that shows the out parameter is left alone when no folder is missing.
    QString missing = "untouched";
    EXPECT_FALSE(isAnyNonExistentDirectoryInPath(base + "/present/deeper", base, &missing));
    EXPECT_EQ(missing, "untouched");

    // gone1, gone2 and file are all absent; the one nearest to the base is reported, since the
    // others lie inside it.
    EXPECT_TRUE(isAnyNonExistentDirectoryInPath(base + "/present/gone1/gone2/file", base, &missing));
    EXPECT_EQ(missing, base + "/present/gone1");

    // The walk stops below dir, so dir itself is never reported.
    EXPECT_TRUE(isAnyNonExistentDirectoryInPath(root.path("nothing/here/x"), root.path("nothing"), &missing));
    EXPECT_EQ(missing, root.path("nothing/here"));

    // The out parameter is optional, and a path with ".." and a trailing slash must still be
    // walked correctly.
    EXPECT_TRUE(isAnyNonExistentDirectoryInPath(base + "/present/../gone/x/", base, nullptr));
}

// ---- files

TEST(TextFiles, SaveWritesUtf8AtomicallyAsTheUsersOwnFile) {
    TempRoot root;
    const QString path = root.path("note.txt");
    const QString text = QString::fromUtf8("line one\nk\xC3\xA9y \xF0\x9F\x98\x80");
    // An older file, longer than some replacements would be and readable by others, is put in
    // place first, so both its contents and its mode have to be replaced.
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("older and longer contents");
    existing.close();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    QString error;
    ASSERT_TRUE(saveToFile(text, path, &error)) << error.toStdString();
    // The mode must be 0600 even though the old file let others read it; keeping the former
    // permissions would fail here.
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(loadStringFromFile(path, &error), text);
    // The folder lists just the note itself, so no visible temporary file is left behind by the
    // save.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{"note.txt"});

    // Saving does not create missing folders; it returns false and fills in the error text.
    EXPECT_FALSE(saveToFile(text, root.path("no/such/folder/note.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TextFiles, LoadGivesNullForMissingOrInvalidFiles) {
    TempRoot root;
    QString error;
    EXPECT_TRUE(loadStringFromFile(root.path("missing.txt"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());

    // The first sample holds FF, which never occurs in UTF-8. The second ends after C3, the first
    // byte of a two-byte character, so a decoder that waits for more input has to notice the end.
    for (const QByteArray& bytes : {QByteArray("ok \xFF\xFE bad"), QByteArray("cut short \xC3")}) {
        QFile broken(root.path("broken.txt"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(bytes);
        broken.close();
        // Emptied before each load, so that the message checked afterwards cannot be left over
        // from an earlier failure.
        error.clear();
        EXPECT_TRUE(loadStringFromFile(broken.fileName(), &error).isNull()) << bytes.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }

    // A state file made a pipe or a link to an endless device is refused at once.
    ASSERT_EQ(mkfifo(QFile::encodeName(root.path("pipe.txt")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", root.path("zeros.txt")));
    for (const QString& name : {QString("pipe.txt"), QString("zeros.txt"), QString()}) {
        error.clear();
        EXPECT_TRUE(loadStringFromFile(root.path(name), &error).isNull()) << name.toStdString();
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
    }

    QFile empty(root.path("empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString contents = loadStringFromFile(empty.fileName());
    EXPECT_TRUE(contents.isEmpty());
    // An empty file is a successful load, and callers can tell it from a failure only because the
    // result is not null.
    EXPECT_FALSE(contents.isNull());
}
