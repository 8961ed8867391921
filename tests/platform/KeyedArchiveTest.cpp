/*
 * Checks keyed archives in both directions: lists of objects go through the encoder, the decoder
 * and XML and binary property list files, and must come back equal. twoItems supplies the sample
 * data for the encoder, while archiveOf, arrayOf and chainOfArrays put trees together by hand, so
 * the decoder also meets graphs such as cycles and dangling references. A failure shows at two
 * levels: decode returns an invalid value and clears its ok flag, and readArray returns nullopt
 * and traces "taken as missing:" with the path. A file that does not exist gives nullopt without
 * any trace.
 */
#include "KeyedArchive.h"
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

#include <limits>

namespace {

// A reference is an index into "$objects", wrapped in a type of its own so that it cannot be
// mistaken for a number: a plain 1 in its place is refused with "not a UID" further down.
QVariant uid(quint64 value) {
    return QVariant::fromValue(PlistUid{value});
}

// The text has to end in Z to be read as UTC. Text that does not parse yields an invalid QDateTime
// and no test failure at this point.
QDateTime utc(const char* text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// The class comes first and its ancestor after it; className() of an object read back is expected
// to give the first entry.
const QStringList itemClasses{"NorvaneScheduleItem", "NSObject"};

// Each field stands for a kind of value the encoder treats in its own way: integers, a negative
// one, a fraction, text, nil, both booleans, a list, a dictionary with nested containers, and
// another object of a different class.
ArchivedObject scheduleItem(const QString& user, const QDateTime& time, const QVariantList& days) {
    // The password mixes UTF-8 sequences of two, three and four bytes; the last is a character
    // QString holds as a surrogate pair. The byte array is given its length, 2, because its first
    // byte is zero and would otherwise end the text.
    return ArchivedObject{
        itemClasses,
        {
            {"scheduleType", 0},
            {"scheduleTime", time},
            {"frequency", 5},
            {"scheduleTimeSettings", -3},
            {"ratio", 0.25},
            {"destination", "My Norvane"},
            {"username", user},
            {"password", QString::fromUtf8("\xc3\x82\xe8\x80\x80\xf0\x9f\x98\x80")},
            {"emailids", QVariant()},
            {"isUseSSL", true},
            {"sendLogExtract", false},
            {"selectedDaysForSchedule", days},
            {"$odd", "a field name that begins with a dollar"},
            {"options", QVariantMap{{"lists", QVariantList{QVariantList{1, 2}, QByteArray("\0x", 2)}},
                                    {"none", QVariant()}}},
            {"older", QVariant::fromValue(ArchivedObject{{"TSScheduleItem", "NSObject"}, {{"status", 3}}})},
        }};
}

// The two items differ where encoding could go wrong. The first has a leap day, milliseconds that
// have no exact binary fraction and three selected days. The second has a name outside ASCII, an
// empty list, and a time a quarter of a second before 2001-01-01 UTC, the zero point of NS.time,
// so its stored number is negative: -0.25.
QVariantList twoItems() {
    return {
        QVariant::fromValue(scheduleItem("anna", utc("2024-02-29T13:14:15.678Z"), {1, 3, 5})),
        QVariant::fromValue(scheduleItem(QString::fromUtf8("jürgen"), utc("2000-12-31T23:59:59.750Z"), {}))};
}

// Returns 0 when the file cannot be examined, so a missing file fails a comparison with 0600
// instead of passing unnoticed.
mode_t modeOf(const QString& path) {
    struct stat status {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // The mask drops the file type bits and keeps the permissions together with setuid, setgid and
    // sticky, so an unexpected special bit fails the comparison too.
    return status.st_mode & 07777;
}

// A file that cannot be opened reads as empty, so checks on its first bytes fail for it, but it
// cannot be told from a file that is really empty.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The function returns void because the ASSERT macros leave it with a bare return. They end only
// this helper: the test is marked as failed but its next lines still run. The bytes are on disk
// once the QFile goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(KeyedArchive, ArrayOfObjectsSurvivesTheFileInBothForms) {
    TempRoot root;
    const QVariantList items = twoItems();

    const QString xmlPath = root.path("support/Schedules");
    ASSERT_TRUE(KeyedArchive::writeArray(xmlPath, "Schedules", items));
    // The items carry a password field, so the file has to be closed to group and others.
    EXPECT_EQ(modeOf(xmlPath), 0600u);
    EXPECT_TRUE(contentsOf(xmlPath).startsWith("<?xml"));
    // XML property lists have no element for references, so each is written as a dictionary whose
    // one key is CF$UID.
    EXPECT_TRUE(contentsOf(xmlPath).contains("<key>CF$UID</key>"));

    // writeArray produced XML above, so the binary form is made in two steps: encode builds the
    // tree and PropertyList::write stores it.
    const QString binaryPath = root.path("support/Schedules.binary");
    ASSERT_TRUE(PropertyList::write(binaryPath, KeyedArchive::encode("Schedules", items),
                                    PropertyList::Format::Binary));
    // This is the signature of a binary property list. It is an ASSERT because the loop below
    // would otherwise read the same format twice and prove nothing about the other.
    ASSERT_TRUE(contentsOf(binaryPath).startsWith("bplist00"));

    for (const QString& path : {xmlPath, binaryPath}) {
        // The format is not passed in, so readArray has to recognise it from the file.
        const std::optional<QVariantList> back = KeyedArchive::readArray(path, "Schedules");
        ASSERT_TRUE(back.has_value()) << path.toStdString();
        ASSERT_EQ(back->size(), items.size());
        // Going field by field makes a failure name the item's key; the comparison of whole lists
        // after the loop could only say that something differs.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const ArchivedObject expected = items.at(i).value<ArchivedObject>();
            const ArchivedObject object = back->at(i).value<ArchivedObject>();
            EXPECT_EQ(object.classes, expected.classes);
            EXPECT_EQ(object.fields.keys(), expected.fields.keys());
            for (auto it = expected.fields.constBegin(); it != expected.fields.constEnd(); ++it)
                EXPECT_EQ(object.fields.value(it.key()), it.value()) << it.key().toStdString();
            // value() returns an invalid QVariant both for a stored nil and for a key that is
            // absent, so only contains() shows that the nil field itself came back.
            EXPECT_TRUE(object.fields.contains("emailids"));
            // Dates are stored as seconds in a double. Comparing whole milliseconds shows that a
            // fraction such as .678 is rounded back and not cut to .677.
            EXPECT_EQ(object.fields.value("scheduleTime").toDateTime().toMSecsSinceEpoch(),
                      expected.fields.value("scheduleTime").toDateTime().toMSecsSinceEpoch());
        }
        EXPECT_EQ(*back, items);
        // A sound archive without the asked key gives an empty list, not nullopt, which is kept
        // for files that are missing or unusable.
        EXPECT_EQ(KeyedArchive::readArray(path, "Other"), QVariantList());
    }
}

TEST(KeyedArchive, WritesTheShapeOfACocoaArchive) {
    const QVariant tree = KeyedArchive::encode("Schedules", twoItems());
    const QVariantMap archive = tree.toMap();
    EXPECT_EQ(archive.value("$archiver"), "NSKeyedArchiver");
    EXPECT_EQ(archive.value("$version"), 100000);
    // The root is object 1 because index 0 is taken by "$null".
    EXPECT_EQ(archive.value("$top"), (QVariantMap{{"Schedules", uid(1)}}));
    const QVariantList objects = archive.value("$objects").toList();
    ASSERT_FALSE(objects.isEmpty());
    // This entry gives reference 0 its meaning of nil, which the emailids check below relies on.
    EXPECT_EQ(objects.at(0), "$null");

    // Follows a reference to its dictionary. QList::value returns an empty variant for an index
    // out of range, so a wrong reference ends in a failed comparison against an empty map and not
    // in a crash.
    const auto object = [&](const QVariant& reference) {
        return objects.value(qsizetype(reference.value<PlistUid>().value)).toMap();
    };
    const QVariantMap array = objects.value(1).toMap();
    EXPECT_EQ(object(array.value("$class")),
              (QVariantMap{{"$classname", "NSMutableArray"},
                           {"$classes", QVariantList{"NSMutableArray", "NSArray", "NSObject"}}}));
    const QVariantList elements = array.value("NS.objects").toList();
    ASSERT_EQ(elements.size(), 2);
    const QVariantMap first = object(elements.at(0));
    const QVariantMap second = object(elements.at(1));
    // Equal references mean that both items point at the same class entry, not merely at entries
    // with equal content.
    EXPECT_EQ(first.value("$class"), second.value("$class"));

    // Numbers and booleans of fields stand inline; strings, dates, arrays and nil are references.
    EXPECT_EQ(first.value("frequency").typeId(), QMetaType::LongLong);
    // Numeric variants of different types compare equal, so this line would also hold for a plain
    // int. The type check above is what pins the value to a 64-bit signed integer, although the
    // sample supplied an int.
    EXPECT_EQ(first.value("frequency"), 5);
    EXPECT_EQ(first.value("scheduleTimeSettings"), -3);
    EXPECT_EQ(first.value("isUseSSL").typeId(), QMetaType::Bool);
    EXPECT_EQ(first.value("ratio").typeId(), QMetaType::Double);
    // Nil is kept as a reference to "$null", so the field stays in the object instead of being
    // dropped.
    EXPECT_EQ(first.value("emailids"), uid(0));
    // A string is an entry of "$objects" in its own right and not a dictionary, so the lambda,
    // which ends in toMap(), cannot be used here.
    EXPECT_EQ(objects.value(qsizetype(first.value("username").value<PlistUid>().value)), "anna");
    // A field name that begins with a dollar gets a second one, which keeps it apart from the
    // archive's own keys such as "$class".
    EXPECT_TRUE(first.contains("$$odd"));
    EXPECT_FALSE(first.contains("$odd"));
    const QVariantMap date = object(first.value("scheduleTime"));
    // NS.time counts seconds from 2001-01-01 UTC. 2024-02-29 is 8459 days later, 730857600
    // seconds; 13:14:15.678 adds 47655.678, which gives 730905255.678.
    EXPECT_DOUBLE_EQ(date.value("NS.time").toDouble(), 730905255.678);
    EXPECT_EQ(object(date.value("$class")),
              (QVariantMap{{"$classname", "NSDate"}, {"$classes", QVariantList{"NSDate", "NSObject"}}}));
    const QVariantMap days = object(first.value("selectedDaysForSchedule"));
    // An array held in a field shares the class entry of the root array.
    EXPECT_EQ(days.value("$class"), array.value("$class"));
    // Elements of an array are references even when they are numbers, unlike numbers held directly
    // in a field. Index 2 of the days {1, 3, 5} therefore leads to an entry of "$objects" that is
    // 5.
    EXPECT_EQ(objects.value(qsizetype(days.value("NS.objects").toList().value(2).value<PlistUid>().value)),
              5);

    // One class entry per class, however many objects use it.
    QMap<QString, int> entries;
    // Entries that are not dictionaries, such as strings, turn into an empty map here and are
    // passed over.
    for (const QVariant& entry : objects)
        if (entry.toMap().contains("$classname"))
            ++entries[entry.toMap().value("$classname").toString()];
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // QMap sorts its keys by character code, so "NS" comes before "No", as capitals precede small
    // letters. NSMutableDictionary comes from the options field and TSScheduleItem from the object
    // nested under older; the byte array inside options adds no class entry.
    EXPECT_EQ(entries.keys(), (QList<QString>{"NSDate", "NSMutableArray", "NSMutableDictionary",
                                              "NorvaneScheduleItem", "TSScheduleItem"}));
}

// Written as a Cocoa program writes it: integers and booleans inline in one item, behind
// references in the other (an older writer's encodeObject: of numbers), class entries and
// strings shared, an immutable array, "$null" for a nil field.
const char* cocoaSchedules = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>$archiver</key>
	<string>NSKeyedArchiver</string>
	<key>$objects</key>
	<array>
		<string>$null</string>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>12</integer></dict>
			<key>NS.objects</key>
			<array>
				<dict><key>CF$UID</key><integer>2</integer></dict>
				<dict><key>CF$UID</key><integer>9</integer></dict>
			</array>
		</dict>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>8</integer></dict>
			<key>destination</key>
			<dict><key>CF$UID</key><integer>5</integer></dict>
			<key>emailids</key>
			<dict><key>CF$UID</key><integer>0</integer></dict>
			<key>frequency</key>
			<integer>5</integer>
			<key>isUseSSL</key>
			<true/>
			<key>scheduleTime</key>
			<dict><key>CF$UID</key><integer>3</integer></dict>
			<key>scheduleType</key>
			<integer>0</integer>
			<key>selectedDaysForSchedule</key>
			<dict><key>CF$UID</key><integer>7</integer></dict>
			<key>sendEmailNotification</key>
			<false/>
			<key>status</key>
			<integer>-1</integer>
			<key>username</key>
			<dict><key>CF$UID</key><integer>6</integer></dict>
		</dict>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>4</integer></dict>
			<key>NS.time</key>
			<real>730000000.5</real>
		</dict>
		<dict>
			<key>$classes</key>
			<array><string>NSDate</string><string>NSObject</string></array>
			<key>$classname</key>
			<string>NSDate</string>
		</dict>
		<string>My Norvane</string>
		<string>anna@example.com</string>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>12</integer></dict>
			<key>NS.objects</key>
			<array>
				<dict><key>CF$UID</key><integer>10</integer></dict>
				<dict><key>CF$UID</key><integer>11</integer></dict>
			</array>
		</dict>
		<dict>
			<key>$classes</key>
			<array><string>NorvaneScheduleItem</string><string>NSObject</string></array>
			<key>$classname</key>
			<string>NorvaneScheduleItem</string>
		</dict>
		<dict>
			<key>$class</key>
			<dict><key>CF$UID</key><integer>8</integer></dict>
			<key>destination</key>
			<dict><key>CF$UID</key><integer>5</integer></dict>
			<key>displayDesktopNotification</key>
			<dict><key>CF$UID</key><integer>13</integer></dict>
			<key>frequency</key>
			<integer>2</integer>
			<key>scheduleType</key>
			<dict><key>CF$UID</key><integer>10</integer></dict>
			<key>username</key>
			<dict><key>CF$UID</key><integer>6</integer></dict>
		</dict>
		<integer>1</integer>
		<integer>3</integer>
		<dict>
			<key>$classes</key>
			<array><string>NSArray</string><string>NSObject</string></array>
			<key>$classname</key>
			<string>NSArray</string>
		</dict>
		<true/>
	</array>
	<key>$top</key>
	<dict>
		<key>Schedules</key>
		<dict><key>CF$UID</key><integer>1</integer></dict>
	</dict>
	<key>$version</key>
	<integer>100000</integer>
</dict>
</plist>
)";

// The expected values are written out by hand, so reading is tested here without relying on the
// encoder.
TEST(KeyedArchive, ReadsAnArchiveWrittenByACocoaProgram) {
    TempRoot root;
    const QString xmlPath = root.path("Schedules");
    writeBytes(xmlPath, cocoaSchedules);
    const QString binaryPath = root.path("Schedules.binary");
    // The binary copy is made from the parsed XML tree, so it keeps the same entries, shared
    // references and immutable array class as the text above.
    ASSERT_TRUE(PropertyList::write(binaryPath, PropertyList::read(xmlPath), PropertyList::Format::Binary));

    // In the second item scheduleType refers to object 10, the number 1 that the first item's day
    // list also uses, and displayDesktopNotification to object 13, true; both must read like
    // inline values. The time 730000000.5 is 8449 days and 6400.5 seconds after 2001-01-01, which
    // is 2024-02-19 at 01:46:40.5.
    const QVariantList expected{
        QVariant::fromValue(ArchivedObject{itemClasses,
                                           {{"destination", "My Norvane"},
                                            {"emailids", QVariant()},
                                            {"frequency", 5},
                                            {"isUseSSL", true},
                                            {"scheduleTime", utc("2024-02-19T01:46:40.500Z")},
                                            {"scheduleType", 0},
                                            {"selectedDaysForSchedule", QVariantList{1, 3}},
                                            {"sendEmailNotification", false},
                                            {"status", -1},
                                            {"username", "anna@example.com"}}}),
        QVariant::fromValue(ArchivedObject{itemClasses,
                                           {{"destination", "My Norvane"},
                                            {"displayDesktopNotification", true},
                                            {"frequency", 2},
                                            {"scheduleType", 1},
                                            {"username", "anna@example.com"}}}),
    };
    for (const QString& path : {xmlPath, binaryPath}) {
        // The capture has to exist before the read, since the last check of the loop looks at what
        // was traced during it.
        TraceCapture trace;
        const std::optional<QVariantList> items = KeyedArchive::readArray(path, "Schedules");
        ASSERT_TRUE(items.has_value()) << path.toStdString();
        EXPECT_EQ(*items, expected);
        const ArchivedObject first = items->value(0).value<ArchivedObject>();
        EXPECT_EQ(first.className(), "NorvaneScheduleItem");
        EXPECT_EQ(first.fields.value("scheduleTime").toDateTime(), utc("2024-02-19T01:46:40.500Z"));
        // An archive laid out differently from the encoder's own is still a normal one, so nothing
        // may be reported about it.
        EXPECT_TRUE(trace.lines().isEmpty());
    }
}

// Callers can tell three outcomes apart: nullopt in silence for no file, nullopt with a trace line
// for a file that cannot be used, and an empty list for an archive that holds nothing.
TEST(KeyedArchive, ReadArrayTellsAMissingFileFromAnEmptyOne) {
    TempRoot root;
    TraceCapture trace;
    EXPECT_EQ(KeyedArchive::readArray(root.path("none"), "Schedules"), std::nullopt);
    // This check has to come before the failing reads below, because the same capture serves the
    // whole test and collects their lines.
    EXPECT_TRUE(trace.lines().isEmpty());

    const QString empty = root.path("empty");
    ASSERT_TRUE(KeyedArchive::writeArray(empty, "Schedules", {}));
    EXPECT_EQ(KeyedArchive::readArray(empty, "Schedules"), QVariantList());

    const QString nil = root.path("nil");
    // A nil root is a valid archive, unlike a value that cannot be archived, and reads back as an
    // empty list.
    ASSERT_TRUE(PropertyList::write(nil, KeyedArchive::encode("Schedules", QVariant())));
    EXPECT_EQ(KeyedArchive::readArray(nil, "Schedules"), QVariantList());

    // The first two are property lists but not keyed archives. The last two are sound archives
    // whose value under the key is not an array, so readArray has to check the decoded type as
    // well.
    const QList<std::pair<const char*, QVariant>> notArrays = {
        {"plain dictionary", QVariantMap{{"Schedules", QVariantList{1}}}},
        {"plain array", QVariantList{1, 2}},
        {"text under the key", KeyedArchive::encode("Schedules", "text")},
        {"object under the key",
         KeyedArchive::encode("Schedules", QVariant::fromValue(ArchivedObject{itemClasses, {}}))},
    };
    for (const auto& [name, value] : notArrays) {
        const QString path = root.path(name);
        ASSERT_TRUE(PropertyList::write(path, value)) << name;
        EXPECT_EQ(KeyedArchive::readArray(path, "Schedules"), std::nullopt) << name;
        // The path is part of the text looked for, because lines of earlier cases are still in the
        // capture.
        EXPECT_TRUE(trace.contains("taken as missing: " + path)) << name;
    }
    const QString damaged = root.path("damaged");
    // The cut at 900 bytes falls within the "$objects" array, so the XML ends with its elements
    // still open.
    writeBytes(damaged, QByteArray(cocoaSchedules).left(900));
    EXPECT_EQ(KeyedArchive::readArray(damaged, "Schedules"), std::nullopt);
    EXPECT_TRUE(trace.contains("taken as missing: " + damaged));
}

// A refused value must cost nothing: writeArray reports an error, and the archive already on disk
// keeps its bytes.
TEST(KeyedArchive, ValueThatCannotBeArchivedLeavesTheFileUntouched) {
    TempRoot root;
    const QString path = root.path("Schedules");
    ASSERT_TRUE(KeyedArchive::writeArray(path, "Schedules", twoItems()));
    const QByteArray before = contentsOf(path);

    // Each list hides one bad value at a different depth. The unsigned number is 2^64 - 1, which a
    // signed 64-bit integer cannot hold. A PlistUid is refused as data although the encoder uses
    // that type for its own references.
    const QList<std::pair<const char*, QVariantList>> cases = {
        {"unsupported type", {QUrl("https://example.invalid/")}},
        {"object without a class", {QVariant::fromValue(ArchivedObject{{}, {{"a", 1}}})}},
        {"invalid date in a field",
         {QVariant::fromValue(ArchivedObject{itemClasses, {{"scheduleTime", QDateTime()}}})}},
        {"unsigned beyond a plist integer", {QVariantMap{{"n", std::numeric_limits<quint64>::max()}}}},
        {"unsupported type deep inside",
         {QVariantList{QVariantMap{{"x", QVariant::fromValue(PlistUid{1})}}}}},
    };
    for (const auto& [name, array] : cases) {
        QString error;
        EXPECT_FALSE(KeyedArchive::writeArray(path, "Schedules", array, &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        // encode refuses the same list without any file involved, so the refusal does not depend
        // on writing.
        EXPECT_FALSE(KeyedArchive::encode("Schedules", array).isValid()) << name;
    }
    EXPECT_EQ(contentsOf(path), before);
    // The pattern would also match a leftover such as Schedules.tmp, so the single name shows that
    // no partly written file of that kind stays beside the archive.
    EXPECT_EQ(QDir(root.path()).entryList({"Schedules*"}, QDir::Files | QDir::Hidden),
              QStringList{"Schedules"});
}

// An archive tree around the given objects, its root under "Schedules".
QVariantMap archiveOf(const QVariantList& objects, const QVariant& top = uid(1)) {
    // The root defaults to object 1, the place after the "$null" that callers put first. Tests
    // pass another top to make the root itself wrong.
    return {{"$archiver", "NSKeyedArchiver"},
            {"$version", 100000},
            {"$top", QVariantMap{{"Schedules", top}}},
            {"$objects", objects}};
}

// A class entry as it stands inside "$objects". The test trees append it themselves and refer to
// it by its position.
const QVariantMap arrayClass{{"$classname", "NSMutableArray"},
                             {"$classes", QVariantList{"NSMutableArray", "NSArray", "NSObject"}}};
const QVariantMap itemClass{{"$classname", "NorvaneScheduleItem"},
                            {"$classes", QVariantList{"NorvaneScheduleItem", "NSObject"}}};

// classIndex is the position of the class entry in the finished "$objects", so callers have to
// count the entries they place before it. An index that misses it is reported as "without a
// class".
QVariantMap arrayOf(const QVariantList& elements, quint64 classIndex) {
    return {{"NS.objects", elements}, {"$class", uid(classIndex)}};
}

// A chain of arrays, each holding the next; each array refers to the next twice when doubled.
QVariantMap chainOfArrays(int length, bool doubled) {
    // For length 3 the entries are "$null", array 1 holding array 2, array 2 holding array 3, an
    // empty array 3, and the class at index 4. That is why the class reference is length + 1, and
    // why the class is appended only after the loop.
    QVariantList objects{"$null"};
    for (int i = 1; i <= length; ++i) {
        const quint64 next = quint64(i + 1);
        objects.append(arrayOf(i == length ? QVariantList{}
                               : doubled   ? QVariantList{uid(next), uid(next)}
                                           : QVariantList{uid(next)},
                               quint64(length + 1)));
    }
    objects.append(arrayClass);
    return archiveOf(objects);
}

// Every tree has one defect. The decoder must stop with an invalid value and name the cause in the
// trace, and readArray must treat a file with the same content as unusable.
TEST(KeyedArchive, HostileArchivesStopWithoutACrash) {
    TempRoot root;
    const QVariantMap dictionaryClass{
        {"$classname", "NSMutableDictionary"},
        {"$classes", QVariantList{"NSMutableDictionary", "NSDictionary", "NSObject"}}};
    const QVariantMap dateClass{{"$classname", "NSDate"}, {"$classes", QVariantList{"NSDate", "NSObject"}}};
    // Fixed layout: 1 is the root array, 2 the item, 3 its class and 4 the array class. A field
    // with uid(1) therefore points back at the root, and one with uid(2) at the item itself.
    const auto withItem = [&](const QVariantMap& fields) {
        QVariantMap item = fields;
        item.insert("$class", uid(3));
        return archiveOf({"$null", arrayOf({uid(2)}, 4), item, itemClass, arrayClass});
    };
    // The same layout with a date as object 2, so that only the NS.time value varies.
    const auto withDate = [&](const QVariant& time) {
        return archiveOf({"$null", arrayOf({uid(2)}, 4), QVariantMap{{"NS.time", time}, {"$class", uid(3)}},
                          dateClass, arrayClass});
    };

    // The reason is a piece of the expected trace text. Without it a tree refused for some
    // unrelated cause would pass as well.
    struct Case {
        const char* name;
        const char* reason;
        QVariant archive;
    };
    // Some cases aim at shortcuts. The reference 2^63 turns negative if narrowed to a signed index
    // before the range check. The date 1e300 is finite, so ruling out NaN and infinity is not
    // enough. A class reference to "$null" is in range yet leads to no class entry. In the
    // dictionary cases 2 is the dictionary, 3 its key, 4 its class and 5 the array class.
    const QList<Case> cases = {
        {"array holding itself", "cycle", archiveOf({"$null", arrayOf({uid(1)}, 2), arrayClass})},
        {"field referring to the array that holds its object", "cycle", withItem({{"parent", uid(1)}})},
        {"object referring to itself", "cycle", withItem({{"me", uid(2)}})},
        {"reference out of range", "out of range", archiveOf({"$null", arrayOf({uid(99)}, 2), arrayClass})},
        {"huge reference", "out of range",
         archiveOf({"$null", arrayOf({uid(quint64(1) << 63)}, 2), arrayClass})},
        {"root out of range", "out of range", archiveOf({"$null", arrayOf({}, 2), arrayClass}, uid(50))},
        {"root that is not a reference", "not a UID",
         archiveOf({"$null", arrayOf({}, 2), arrayClass}, "root")},
        {"element that is not a reference", "not a UID", archiveOf({"$null", arrayOf({1}, 2), arrayClass})},
        {"elements that are not an array", "wrong type",
         archiveOf({"$null", QVariantMap{{"NS.objects", "x"}, {"$class", uid(2)}}, arrayClass})},
        {"object without a class", "without a class",
         archiveOf({"$null", QVariantMap{{"NS.objects", QVariantList{}}}})},
        {"class that is not a class entry", "without a class", archiveOf({"$null", arrayOf({}, 0)})},
        {"class out of range", "without a class", archiveOf({"$null", arrayOf({}, 7)})},
        {"class chain of the wrong type", "wrong type",
         archiveOf({"$null", arrayOf({}, 2),
                    QVariantMap{{"$classname", "NSArray"}, {"$classes", QVariantList{1}}}})},
        {"object that is an array", "wrong type", archiveOf({"$null", QVariantList{uid(0)}})},
        {"object that is a reference", "wrong type", archiveOf({"$null", uid(1)})},
        {"field holding a container inline", "wrong type", withItem({{"days", QVariantList{1, 2}}})},
        {"dictionary with more keys than values", "differ in number",
         archiveOf({"$null", arrayOf({uid(2)}, 5),
                    QVariantMap{{"NS.keys", QVariantList{uid(3)}},
                                {"NS.objects", QVariantList{}},
                                {"$class", uid(4)}},
                    "key", dictionaryClass, arrayClass})},
        {"dictionary key that is not text", "not a string",
         archiveOf({"$null", arrayOf({uid(2)}, 5),
                    QVariantMap{{"NS.keys", QVariantList{uid(3)}},
                                {"NS.objects", QVariantList{uid(3)}},
                                {"$class", uid(4)}},
                    7, dictionaryClass, arrayClass})},
        {"date that is text", "date", withDate("tomorrow")},
        {"date that is not a number", "date", withDate(std::numeric_limits<double>::quiet_NaN())},
        {"date beyond any calendar", "date", withDate(std::numeric_limits<double>::infinity())},
        {"date far beyond any calendar", "date", withDate(1e300)},
        {"arrays nested 10000 deep", "nested too deeply", chainOfArrays(10000, false)},
        {"objects without $top", "not a keyed archive", QVariantMap{{"$objects", QVariantList{"$null"}}}},
        {"$top without objects", "not a keyed archive",
         QVariantMap{{"$top", QVariantMap{{"Schedules", uid(0)}}}}},
        {"$objects that is not an array", "not a keyed archive",
         QVariantMap{{"$top", QVariantMap{}}, {"$objects", "x"}}},
        {"archive that is an array", "not a keyed archive", QVariantList{"$null"}},
    };
    for (const auto& [name, reason, archive] : cases) {
        TraceCapture trace;
        // Starts as true so that the check below proves decode cleared it.
        bool ok = true;
        EXPECT_FALSE(KeyedArchive::decode(archive, "Schedules", &ok).isValid()) << name;
        EXPECT_FALSE(ok) << name;
        EXPECT_TRUE(trace.contains("Keyed archive")) << name;
        EXPECT_TRUE(trace.contains(reason)) << name << ": " << trace.lines().join('\n').toStdString();

        const QString path = root.path(QString("hostile/%1").arg(name));
        // The write may refuse a tree that a property list cannot express; then only the decoding
        // in memory is checked for that case.
        if (PropertyList::write(path, archive)) {
            EXPECT_EQ(KeyedArchive::readArray(path, "Schedules"), std::nullopt) << name;
            EXPECT_TRUE(trace.contains("taken as missing: " + path)) << name;
        }
    }
}

TEST(KeyedArchive, SharedAndModeratelyNestedObjectsDecode) {
    // Each array holds the next one twice: decoding each object once keeps this linear,
    // where following every reference anew would take 2^60 steps.
    bool ok = false;
    // ok starts as false, so the check below shows that decode reports success by setting it.
    QVariant value = KeyedArchive::decode(chainOfArrays(60, true), "Schedules", &ok);
    EXPECT_TRUE(ok);
    int depth = 0;
    // Arrays 1 to 59 have two elements and array 60 is empty, so the walk takes 59 steps. It
    // follows just one of the two equal branches; visiting both would bring back the exponential
    // cost.
    for (; value.toList().size() == 2; value = value.toList().at(1))
        ++depth;
    EXPECT_EQ(depth, 59);

    // Sets the lower bound for the nesting limit: 200 levels have to decode, while the test above
    // wants 10000 refused.
    value = KeyedArchive::decode(chainOfArrays(200, false), "Schedules", &ok);
    EXPECT_TRUE(ok);

    // A key that is absent is no failure: nothing is stored under it.
    EXPECT_FALSE(KeyedArchive::decode(chainOfArrays(1, false), "Other", &ok).isValid());
    EXPECT_TRUE(ok);
}

} // namespace
