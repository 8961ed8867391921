/*
 * Checks that PropertyList stores and reads values in both the XML and the binary form, and that
 * bad input or a failed write never costs existing data. Values go through write() or toData() and
 * come back through read(), load() or fromData(). Small builders assemble binary lists byte by
 * byte, so that cycles, wrong offsets and extreme nesting can be tried. The later cases concern
 * files: permissions and replacement, telling missing from unreadable, and changing a dictionary
 * in place. TraceCapture shows whether a failure was reported, or stayed silent where it should.
 */
#include "PropertyList.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>

namespace {

// The trailing Z in the texts makes the result UTC; a text that cannot be parsed gives an invalid
// date.
QDateTime utc(const char* text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// Creates missing parent folders and empties a file already there. A failed assertion leaves only
// this helper, so the calling test is marked as failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One value of every type a property list holds, nested.
QVariantMap everyType(const QDateTime& date, const QDateTime& earlyDate) {
    // Mixes UTF-8 sequences of two, three and four bytes, the last of which need surrogate pairs
    // in a QString, with the five characters that XML has to escape.
    const QString unicode =
        QString::fromUtf8("Grüße 漢字 \xe8\x80\x80\xef\xbf\xbd 😀 \xf0\x90\x80\x80 <&>\"'");
    // The integers include one too large for 32 bits and both ends of the 64-bit range. The data
    // value starts with a zero byte, so its length of 9 is given explicitly; without it the array
    // would be empty.
    return QVariantMap{
        {"text", unicode},
        {"empty text", QString()},
        {"integers", QVariantList{qint64(0), qint64(-1), qint64(-5), qint64(3000000000),
                                  std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}},
        {"reals", QVariantList{0.1, -2.5e300, 1.0 / 3.0}},
        {"yes", true},
        {"no", false},
        {"date", date},
        {"early date", earlyDate},
        {"data", QByteArray("\0\xff\x01 bytes", 9)},
        {"empty data", QByteArray()},
        {"references",
         QVariantList{QVariant::fromValue(PlistUid{0}), QVariant::fromValue(PlistUid{12345678})}},
        {"nested",
         QVariantMap{{"array", QVariantList{QVariantMap{{unicode, QVariantList{}}}, QVariantMap{}}}}},
    };
}

struct FormatCase {
    PropertyList::Format format;
    const char* name;
};

// GoogleTest finds this function through the argument's type and shows the short name in place of
// raw bytes.
void PrintTo(const FormatCase& format, std::ostream* out) {
    *out << format.name;
}

class PropertyListFormats : public testing::TestWithParam<FormatCase> {};

// The XML form holds dates in whole seconds; the binary form keeps the milliseconds, before
// the reference date of 2001 as well as after it.
TEST_P(PropertyListFormats, EveryTypeSurvivesTheRoundTrip) {
    TempRoot root;
    const QDateTime date = utc("2024-02-29T13:14:15.678Z");
    const QDateTime earlyDate = utc("2000-12-31T23:58:20.250Z");
    const QVariantMap value = everyType(date, earlyDate);
    const QString path = root.path("every.plist");
    ASSERT_TRUE(PropertyList::write(path, value, GetParam().format));

    // Only the XML form loses the fraction, and it goes back to the earlier second. The early date
    // lies 99.75 seconds before 2001; cutting towards the reference date would give 99 seconds and
    // 23:58:21, whereas 23:58:20 is expected.
    QVariantMap expected = value;
    if (GetParam().format == PropertyList::Format::Xml) {
        expected["date"] = utc("2024-02-29T13:14:15Z");
        expected["early date"] = utc("2000-12-31T23:58:20Z");
    }
    const QVariant back = PropertyList::read(path);
    ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = back.toMap();
    // Comparing the keys first catches extra or lost entries; the loop then names the key whose
    // value differs.
    EXPECT_EQ(map.keys(), expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_EQ(map.value(it.key()), it.value()) << it.key().toStdString();
    // Compares whole code points, so a surrogate pair damaged on the way would show.
    EXPECT_EQ(map.value("text").toString().toStdU32String(), value.value("text").toString().toStdU32String());
    EXPECT_EQ(map.value("references").toList().value(1).value<PlistUid>().value, 12345678u);
    EXPECT_EQ(PropertyList::readDictionary(path), map);
}

// The last argument ends the test names in Xml or Binary instead of a number.
INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListFormats,
                         testing::Values(FormatCase{PropertyList::Format::Xml, "Xml"},
                                         FormatCase{PropertyList::Format::Binary, "Binary"}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(PropertyList, XmlFormKeepsTheCocoaSpellingOfReferencesAndNegativeNumbers) {
    const QByteArray xml = PropertyList::toData(
        QVariantMap{{"ref", QVariant::fromValue(PlistUid{7})}, {"n", qint64(-5)}}, PropertyList::Format::Xml);
    // XML property lists have no element for a reference, so it is written as a dictionary with
    // this one key.
    EXPECT_TRUE(xml.contains("<key>CF$UID</key>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<integer>-5</integer>")) << xml.constData();
    // A dictionary that merely contains CF$UID beside other keys stays a dictionary.
    const QVariantMap lookalike{{"CF$UID", qint64(3)}, {"other", true}};
    EXPECT_EQ(PropertyList::fromData(PropertyList::toData(lookalike)), lookalike);
}

// A binary property list assembled object by object, for layouts no writer would produce.
// Objects are given as their encoded bytes; references and offsets use the given widths.
QByteArray binaryPlist(const QList<QByteArray>& objects, quint64 top = 0, int referenceSize = 1,
                       quint64 tableOffsetAdjustment = 0) {
    // The layout is an 8-byte header, the objects, a table of 4-byte big-endian offsets and a
    // 32-byte trailer. A single empty array takes byte 8, its table starts at 9 with the entry 00
    // 00 00 08, and the whole list is 9 + 4 + 32 = 45 bytes.
    QByteArray data("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        // Noted before the object is appended, so it is the position of the object's first byte.
        offsets.append(quint64(data.size()));
        data.append(object);
    }
    // Has to be taken before the table itself is appended.
    const quint64 tableStart = quint64(data.size());
    for (quint64 offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(char(offset >> shift));
    // Six unused bytes, the two widths and three 8-byte numbers make up the 32 bytes; readers find
    // everything else from here.
    QByteArray trailer(6, '\0');
    trailer.append(char(4));
    trailer.append(char(referenceSize));
    // The order is fixed: object count, top object, table start. The adjustment falsifies only the
    // recorded start, while the table stays where it is.
    for (quint64 field : {quint64(objects.size()), top, tableStart + tableOffsetAdjustment})
        for (int shift = 56; shift >= 0; shift -= 8)
            trailer.append(char(field >> shift));
    return data + trailer;
}

// An array object referring to the given objects with references of the given width.
QByteArray arrayObject(const QList<quint64>& references, int referenceSize = 1) {
    QByteArray object;
    // Counts up to 14 fit in the low half of the marker byte. From 15 on that half is all ones and
    // a two-byte integer follows: 300 references give AF 11 01 2C. Counts above 65535 do not fit.
    if (references.size() < 15) {
        object.append(char(0xA0 | references.size()));
    } else {
        object.append(char(0xAF));
        object.append(char(0x11));
        object.append(char(references.size() >> 8));
        object.append(char(references.size()));
    }
    // Big-endian, highest byte first: reference 7 with a width of 4 becomes 00 00 00 07. The width
    // has to match the one passed to binaryPlist().
    for (quint64 reference : references)
        for (int shift = 8 * (referenceSize - 1); shift >= 0; shift -= 8)
            object.append(char(reference >> shift));
    return object;
}

// A chain of arrays, each holding the next, depth objects in all.
QByteArray nestedArrays(int depth) {
    // For a depth of 3, object 0 holds 1, object 1 holds 2 and object 2 is empty. References are 4
    // bytes wide because two bytes could not number the 100000 objects of the deepest case.
    QList<QByteArray> objects;
    for (int i = 0; i < depth - 1; ++i)
        objects.append(arrayObject({quint64(i + 1)}, 4));
    objects.append(arrayObject({}, 4));
    return binaryPlist(objects, 0, 4);
}

// Unlike the binary chain, this needs no numbering: it is depth opening tags followed by as many
// closing ones.
QByteArray nestedXml(int depth) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

TEST(PropertyList, HandAssembledBinaryListsReadAsLibplistWouldWriteThem) {
    // The fixture builder itself: an array of a string and an integer, sharing nothing.
    const QByteArray plain = binaryPlist({arrayObject({1, 2, 1}),
                                          QByteArray("\x53"
                                                     "abc"),
                                          QByteArray("\x10\x2a", 2)});
    // Object 1 is referred to twice and has to come out twice. The byte 53 marks an ASCII string
    // of 3 characters, and 10 2a is the one-byte integer 42.
    EXPECT_EQ(PropertyList::fromData(plain), (QVariantList{"abc", qint64(42), "abc"}));
    // D2 is a dictionary of two pairs: first the key references 1 and 2, then the value
    // references, both 3. The second key is UTF-16, marked 62 for two units, and holds zero bytes,
    // hence its explicit length of 5.
    const QByteArray dictionary = binaryPlist({QByteArray("\xd2\x01\x02\x03\x03"), QByteArray("\x51k"),
                                               QByteArray("\x62\x00\xfc\x00\x78", 5), QByteArray("\x09")});
    EXPECT_EQ(PropertyList::fromData(dictionary),
              (QVariantMap{{"k", true}, {QString::fromUtf8("üx"), true}}));
    // Moderate nesting, as real files may have, stays readable.
    QVariant value = PropertyList::fromData(nestedArrays(100));
    // The innermost array is empty and ends the loop before it is counted, so 100 nested arrays
    // give 99.
    int depth = 0;
    for (; value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty();
         value = value.toList().at(0))
        ++depth;
    EXPECT_EQ(depth, 99);
    EXPECT_TRUE(PropertyList::fromData(nestedXml(100)).isValid());
}

TEST(PropertyList, DamagedOrHostileFilesReadAsMissingWithATraceLine) {
    TempRoot root;
    const QVariantMap value = everyType(utc("2024-02-29T13:14:15.678Z"), utc("1999-01-01T00:00:00Z"));
    const QByteArray xml = PropertyList::toData(value);
    // An empty list here would turn the cut cases below into copies of the empty one.
    ASSERT_FALSE(xml.isEmpty());
    const QByteArray binary = PropertyList::toData(value, PropertyList::Format::Binary);
    ASSERT_FALSE(binary.isEmpty());

    // Exponential sharing: each array holds the next one twice, so copying every reference
    // out would make 2^40 objects.
    QList<QByteArray> doubling;
    for (int i = 0; i < 40; ++i)
        doubling.append(arrayObject({quint64(i + 1), quint64(i + 1)}));
    // Object 40, the single value at the bottom. The 40 arrays before it take 3 bytes each, so the
    // file is tiny although its expansion is not.
    doubling.append(QByteArray("\x09", 1));

    // Each case breaks one rule of the format. The string marked 5f 10 7f, for instance, claims
    // 127 characters where 3 follow; the cut inside a value ends two characters after the data
    // tag; and reference 5 and top object 3 point into lists of a single object.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x00\x01garbage\xff", 10)},
        {"binary header alone", "bplist00"},
        {"binary header with junk", QByteArray("bplist00") + QByteArray(64, '\xee')},
        {"binary cut at a third", binary.left(binary.size() / 3)},
        {"binary cut before the trailer end", binary.chopped(1)},
        {"binary with the trailer zeroed", binary.left(binary.size() - 32) + QByteArray(32, '\0')},
        {"xml cut at a third", xml.left(xml.size() / 3)},
        {"xml cut inside a value", xml.left(xml.indexOf("<data>") + 8)},
        {"xml without its closing tags", xml.left(xml.lastIndexOf("</dict>"))},
        {"xml that is not a plist", "<?xml version=\"1.0\"?><html><body>hello</body></html>"},
        {"array referring to itself", binaryPlist({arrayObject({0})})},
        {"cycle through a child", binaryPlist({arrayObject({1}), arrayObject({0})})},
        {"reference out of range", binaryPlist({arrayObject({5})})},
        {"offset table past the end", binaryPlist({arrayObject({})}, 0, 1, 1000)},
        {"top object out of range", binaryPlist({arrayObject({})}, 3)},
        {"string longer than the file", binaryPlist({QByteArray("\x5f\x10\x7f"
                                                                "abc")})},
        {"unknown object type", binaryPlist({QByteArray("\xf0", 1)})},
        {"dictionary key that is a number",
         binaryPlist({QByteArray("\xd1\x01\x02"), QByteArray("\x10\x05"), QByteArray("\x09")})},
        {"UTF-16 dictionary key holding U+0000",
         binaryPlist(
             {QByteArray("\xd1\x01\x02"), QByteArray("\x62\x00\x61\x00\x00", 5), QByteArray("\x09")})},
        {"exponential sharing", binaryPlist(doubling)},
        {"binary nested 100000 deep", nestedArrays(100000)},
        {"xml nested 1000000 deep", nestedXml(1000000)},
    };
    for (const auto& [name, bytes] : cases) {
        // New for each case, so that a line left by one file cannot satisfy the check for the
        // next.
        TraceCapture trace;
        const QString path = root.path(QString("damaged/%1.plist").arg(name));
        writeBytes(path, bytes);
        EXPECT_FALSE(PropertyList::read(path).isValid()) << name;
        EXPECT_TRUE(PropertyList::readDictionary(path).isEmpty()) << name;
        EXPECT_TRUE(trace.contains("taken as missing: " + path)) << name;
    }
}

TEST(PropertyList, MissingFileReadsAsMissingWithoutNoise) {
    TempRoot root;
    TraceCapture trace;
    EXPECT_FALSE(PropertyList::read(root.path("nothing.plist")).isValid());
    // A missing file is an ordinary state, so unlike a damaged one it leaves no line.
    EXPECT_TRUE(trace.lines().isEmpty());
}

// Permission bits only, with the file type masked off; 0 when the path cannot be examined.
mode_t modeOf(const QString& path) {
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

ino_t inodeOf(const QString& path) {
    struct stat status {};
    stat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

TEST(PropertyList, WriteReplacesTheFileWholeOwnerOnlyAndMakesPrivateFolders) {
    TempRoot root;
    const QString path = root.path("new/deeper/state.plist");
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"a", 1}}));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(root.path("new")), 0700u);
    EXPECT_EQ(modeOf(root.path("new/deeper")), 0700u);

    // A file that was readable by others is replaced by a new file (a rename, so a reader
    // sees the old or the new contents, never a mixture), which is the owner's alone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    // The new file is created while the old one still exists, so the two cannot share an inode
    // number. An equal number would mean the file was rewritten in place.
    const ino_t before = inodeOf(path);
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"a", 2}}, PropertyList::Format::Binary));
    EXPECT_NE(inodeOf(path), before);
    EXPECT_EQ(modeOf(path), 0600u);
    // The number went in as an int and comes back as qint64. The reader is not told that the form
    // changed from XML to binary.
    EXPECT_EQ(PropertyList::readDictionary(path), (QVariantMap{{"a", qint64(2)}}));
    // Hidden files are listed as well, so a temporary file left behind would be noticed.
    EXPECT_EQ(QDir(root.path("new/deeper")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"state.plist"});
}

TEST(PropertyList, ValueThatCannotBeStoredLeavesTheFileUntouched) {
    TempRoot root;
    const QString path = root.path("kept.plist");
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"kept", true}}));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    // Closed so that the later open() goes by the name again; a handle kept open would go on
    // showing the old contents even after a replacement.
    original.close();
    const ino_t inode = inodeOf(path);

    // The two dates lie one second outside the limits that the next case accepts, and the largest
    // quint64 is beyond the signed 64-bit range.
    const QList<std::pair<const char*, QVariant>> cases = {
        {"unsupported type", QVariantMap{{"url", QUrl("https://example.invalid/")}}},
        {"nil inside an array", QVariantList{1, QVariant()}},
        {"unsigned beyond a plist integer", QVariantMap{{"n", std::numeric_limits<quint64>::max()}}},
        {"no date at all", QVariantMap{{"d", QDateTime()}}},
        {"date past what libplist holds", QVariantMap{{"d", utc("2069-01-19T03:14:08Z")}}},
        {"date before what libplist holds", QVariantMap{{"d", utc("1932-12-13T20:45:51Z")}}},
    };
    for (const auto& [name, value] : cases) {
        // Both forms have to refuse the same values, so that choosing a format never decides
        // whether something can be stored.
        for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            QString error;
            EXPECT_FALSE(PropertyList::write(path, value, format, &error)) << name;
            EXPECT_FALSE(error.isEmpty()) << name;
            EXPECT_TRUE(PropertyList::toData(value, format).isEmpty()) << name;
        }
    }
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    // The same inode shows that the file was not even replaced by an identical one.
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(QDir(root.path()).entryList({"kept.plist*"}, QDir::Files | QDir::Hidden),
              QStringList{"kept.plist"});
}

// libplist counts a date in 32-bit seconds from 2001; the dates at both ends still travel.
TEST(PropertyList, DatesAtTheEdgesOfWhatLibplistHolds) {
    // The first two are 2^31 seconds before 2001 and 2^31 - 1 seconds after it. The others lie 1
    // ms after and 1.001 seconds before the reference date, where a fraction handled with the
    // wrong sign would show.
    for (const char* text : {"1932-12-13T20:45:52Z", "2069-01-19T03:14:07Z", "2001-01-01T00:00:00.001Z",
                             "2000-12-31T23:59:58.999Z"}) {
        const QVariantMap value{{"d", utc(text)}};
        EXPECT_EQ(PropertyList::fromData(PropertyList::toData(value, PropertyList::Format::Binary)), value)
            << text;
    }
}

} // namespace

namespace {

// A way to put one kind of bad file in place. The name also becomes the file name, and the folder
// has to exist before make is called, since mkfifo() does not create it.
struct Unreadable {
    const char* name;
    std::function<void(const QString&)> make;
};

// Files that are there but hold no property list a program could have written.
QList<Unreadable> unreadableFiles() {
    return {
        {"damaged",
         [](const QString& path) { writeBytes(path, QByteArray("<?xml version=\"1.0\"?><plist><dict><k")); }},
        {"empty", [](const QString& path) { writeBytes(path, QByteArray()); }},
        {"huge",
         [](const QString& path) {
             // A valid list is stretched to one byte over the limit. The added part is a hole, so
             // it takes hardly any disk space.
             writeBytes(path, PropertyList::toData(QVariantMap{{"a", 1}}));
             ASSERT_EQ(truncate(QFile::encodeName(path).constData(), PropertyList::largestFile + 1), 0);
         }},
        {"pipe",
         [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
    };
}

// Reads no more than 64 bytes, so the huge file stays cheap. Anything but a regular file gives a
// fixed text without being opened, because opening a pipe that has no writer would block.
QByteArray rawBytes(const QString& path) {
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray("<none>");
}

} // namespace

TEST(PropertyList, LoadTellsAMissingFileFromOneThatCannotBeRead) {
    TempRoot root;
    EXPECT_EQ(PropertyList::load(root.path("missing.plist")).status, PropertyList::Status::Missing);
    ASSERT_TRUE(PropertyList::write(root.path("good.plist"), QVariantMap{{"a", 1}}));
    const PropertyList::Contents good = PropertyList::load(root.path("good.plist"));
    EXPECT_EQ(good.status, PropertyList::Status::Read);
    EXPECT_EQ(good.value, QVariant(QVariantMap{{"a", qint64(1)}}));
    for (const Unreadable& file : unreadableFiles()) {
        const QString path = root.path(QString("unreadable/%1.plist").arg(file.name));
        // Must come before make(), as the pipe case cannot create its parent folder.
        QDir().mkpath(root.path("unreadable"));
        file.make(path);
        // Started after the file is made, so that only lines from load() are captured.
        TraceCapture trace;
        const PropertyList::Contents contents = PropertyList::load(path);
        EXPECT_EQ(contents.status, PropertyList::Status::Unreadable) << file.name;
        EXPECT_FALSE(contents.value.isValid()) << file.name;
        EXPECT_TRUE(trace.contains("cannot be read: " + path)) << file.name;
    }
}

TEST(PropertyList, AChangeNeverWritesOverAFileThatCouldNotBeRead) {
    TempRoot root;
    const auto addKey = [](QVariantMap& dictionary) {
        dictionary.insert("added", true);
        return true;
    };
    QList<Unreadable> cases = unreadableFiles();
    // This file reads well but has no keys to add to; treating it as an empty dictionary would
    // lose the array.
    cases.append({"array instead of a dictionary",
                  [](const QString& path) { ASSERT_TRUE(PropertyList::write(path, QVariantList{"kept"})); }});
    for (const Unreadable& file : cases) {
        const QString path = root.path(QString("kept/%1.plist").arg(file.name));
        QDir().mkpath(root.path("kept"));
        file.make(path);
        // The pipe and the folder give the fixed text here, so a regular file written in their
        // place would show up as real bytes afterwards.
        const QByteArray before = rawBytes(path);
        const mode_t kind = modeOf(path);
        TraceCapture trace;
        QString error;
        EXPECT_FALSE(PropertyList::changeDictionary(path, addKey, &error)) << file.name;
        EXPECT_TRUE(error.contains(path)) << file.name;
        EXPECT_TRUE(trace.contains("Not changed, as it could not be read: " + path)) << file.name;
        EXPECT_EQ(rawBytes(path), before) << file.name;
        EXPECT_EQ(modeOf(path), kind) << file.name;
    }

    // A missing file is no obstacle: the change starts from an empty dictionary and creates the
    // folder too.
    const QString missing = root.path("new/state.plist");
    ASSERT_TRUE(PropertyList::changeDictionary(missing, addKey));
    EXPECT_EQ(PropertyList::readDictionary(missing), (QVariantMap{{"added", true}}));
    ASSERT_TRUE(PropertyList::write(missing, QVariantMap{{"other", 2}}));
    // The key already stored has to survive beside the added one.
    ASSERT_TRUE(PropertyList::changeDictionary(missing, addKey));
    EXPECT_EQ(PropertyList::readDictionary(missing), (QVariantMap{{"added", true}, {"other", qint64(2)}}));
}

// Lists read again are not parsed again, yet a reader always gets what the file holds now: a
// list rewritten in place at once, to the same size, reads anew, and a reader changing what it
// read changes nothing the next reader gets.
TEST(PropertyList, ReadingAgainGivesWhatTheFileHoldsNowAndAReadersOwnCopy) {
    const TempRoot root;
    const QString path = root.path("state.plist");
    const auto listOf = [](const char* value) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>State</key>\n\t<dict>\n\t\t<key>Count</key>\n\t\t<string>") +
               value + "</string>\n\t</dict>\n</dict>\n</plist>\n";
    };
    // Each value is one character long and the file is rewritten in place, so neither size nor
    // inode tells the versions apart. Returning to "1" after "2" checks that the contents follow
    // the file in both directions.
    for (const char* value : {"1", "2", "1", "3"}) {
        writeBytes(path, listOf(value));
        // The second read may be answered from what the first one kept, so it is the one that
        // would reveal a reader's change leaking through.
        for (int read = 0; read < 2; ++read) {
            QVariantMap values = PropertyList::readDictionary(path);
            const QVariantMap state = values.value("State").toMap();
            EXPECT_EQ(state.value("Count").toString(), value) << "read " << read;
            // Changes both the nested and the outer dictionary, since a copy that was shared at
            // either level would spoil the next read.
            QVariantMap changed = state;
            changed.insert("Count", "changed by the reader");
            values.insert("State", changed);
            values.insert("Added", true);
        }
    }
}
