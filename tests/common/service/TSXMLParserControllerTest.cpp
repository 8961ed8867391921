/*
 * Feeds whole XML texts to a TSXMLParserController and checks the list of attribute maps that
 * parsing leaves behind. The constructor takes the text, parseXML() reads it and returns whether
 * it was well formed, and iTemArray() then holds a map for each start tag that carried attributes.
 * A failed parse fills errorString() but leaves the maps gathered before the fault in the list, so
 * a filled list alone does not mean success. Damaged texts and texts with entity declarations take
 * this same route.
 */
#include "TSXMLParserController.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

namespace {

// The index must exist, because at() does no recovery when it is out of range. That is why the
// tests assert the size of the list before they call this.
QVariantMap itemAt(const TSXMLParserController& controller, qsizetype index) {
    return controller.iTemArray().at(index).toMap();
}

} // namespace

TEST(TSXMLParserController, GathersTheAttributesOfEachStartTagInDocumentOrder) {
    // Only login, outer and inner carry attributes, so six elements give three items. The tags
    // response, plain and empty add no empty maps, and inner follows outer because its start tag
    // comes later, nested or not.
    TSXMLParserController controller(R"(<?xml version="1.0" encoding="UTF-8"?>
<response>
  <login message="SUCCESS" acctype="TSSYNC" orkasrvrip="storage.example" quota="1073741824"/>
  <plain>text that adds nothing</plain>
  <outer level="1"><inner level="2" name="a &amp; b &#x1F600; &lt;c&gt;"/></outer>
  <empty></empty>
</response>)");
    EXPECT_TRUE(controller.iTemArray().isEmpty());
    ASSERT_TRUE(controller.parseXML()) << controller.errorString().toStdString();

    ASSERT_EQ(controller.iTemArray().size(), 3);
    EXPECT_EQ(itemAt(controller, 0), (QVariantMap{{"message", "SUCCESS"},
                                                  {"acctype", "TSSYNC"},
                                                  {"orkasrvrip", "storage.example"},
                                                  {"quota", "1073741824"}}));
    EXPECT_EQ(itemAt(controller, 1), (QVariantMap{{"level", "1"}}));
    // U+1F600 lies above U+FFFF, so a QString holds it as the surrogate pair D83D DE00. The
    // expected text is put together from those two code units.
    EXPECT_EQ(
        itemAt(controller, 2),
        (QVariantMap{{"level", "2"}, {"name", QString("a & b ") + QChar(0xD83D) + QChar(0xDE00) + " <c>"}}));
    EXPECT_EQ(itemAt(controller, 0).value("quota").typeId(), QMetaType::QString) << "values stay text";

    // Reading again after the end adds nothing; resetItems empties the list.
    EXPECT_TRUE(controller.parseXML());
    EXPECT_EQ(controller.iTemArray().size(), 3);
    controller.resetItems();
    EXPECT_TRUE(controller.iTemArray().isEmpty());
}

TEST(TSXMLParserController, NamesAreTakenAsWritten) {
    // The prefix stays part of the key: p:key is stored under "p:key", not under "key" or a name
    // built from urn:p. Namespace declarations are kept like other attributes.
    TSXMLParserController controller(R"(<r xmlns="urn:a" xmlns:p="urn:p" p:key="v" plain="w"/>)");
    ASSERT_TRUE(controller.parseXML());
    ASSERT_EQ(controller.iTemArray().size(), 1);
    const QVariantMap item = itemAt(controller, 0);
    EXPECT_EQ(item.value("p:key"), "v");
    EXPECT_EQ(item.value("plain"), "w");
    EXPECT_EQ(item.value("xmlns:p"), "urn:p");
}

// A broken answer keeps what came before the fault; nothing after it is taken.
TEST(TSXMLParserController, KeepsWhatWasReadBeforeAnError) {
    const struct {
        const char* name;
        // A QByteArray carries its own length, so the NUL row can hold bytes beyond the NUL, where
        // a plain C string would end.
        QByteArray answer;
        // Counts the tags completed before the fault. With k given twice on b, neither value is
        // kept and only the item from a remains.
        qsizetype items;
    } cases[] = {
        {"empty answer", "", 0},
        {"not XML", "Internal Server Error", 0},
        {"unquoted attribute", R"(<r><a k="1"/><b k=2/><c k="3"/></r>)", 1},
        {"repeated attribute", R"(<r><a k="1"/><b k="2" k="3"/><c k="4"/></r>)", 1},
        {"mismatched end tag", R"(<r><a k="1"></b><c k="2"/></r>)", 1},
        {"cut short", R"(<r><a k="1"/><b k="2)", 1},
        {"NUL byte", QByteArray::fromRawData("<r><a k=\"1\"/>\0<b k=\"2\"/></r>", 27), 1},
        // Bytes that are not UTF-8 are refused before any tag is read.
        {"not UTF-8", "<r><a k=\"1\"/>\xff\xfe<b k=\"2\"/></r>", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TSXMLParserController controller(row.answer);
        EXPECT_FALSE(controller.parseXML());
        EXPECT_FALSE(controller.errorString().isEmpty());
        ASSERT_EQ(controller.iTemArray().size(), row.items);
        // Rows that expect no items have no element 0 to look at.
        if (row.items > 0) {
            EXPECT_EQ(itemAt(controller, 0), (QVariantMap{{"k", "1"}}));
        }
    }
}

// An answer from the network can neither read local files nor expand entities without bound.
TEST(TSXMLParserController, NeitherLoadsExternalEntitiesNorExpandsWithoutBound) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile secret(folder.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("local secret");
    secret.close();

    const QByteArray external = "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret.fileName().toUtf8() +
                                "\">]><r><a k=\"x\"/><b k=\"&e;\"/><c>&e;</c></r>";
    TSXMLParserController outside(external);
    EXPECT_FALSE(outside.parseXML());
    ASSERT_EQ(outside.iTemArray().size(), 1);
    EXPECT_EQ(itemAt(outside, 0), (QVariantMap{{"k", "x"}}));

    QByteArray bomb = "<!DOCTYPE r [<!ENTITY e0 \"xxxxxxxxxx\">";
    // Each level refers ten times to the one below: e0 is 10 characters, e1 is 100, and e9 would
    // be 10^10. The second arg() fills all ten %2 places at once.
    for (int level = 1; level < 10; ++level)
        bomb += QString("<!ENTITY e%1 \"&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;\">")
                    .arg(level)
                    .arg(level - 1)
                    .toUtf8();
    bomb += "]><r k=\"&e9;\"/>";
    TSXMLParserController expanding(bomb);
    EXPECT_FALSE(expanding.parseXML());
    // The list may be empty here; if an item was kept, its value has to stay below 1 << 20, that
    // is 1048576 characters.
    for (const QVariant& item : expanding.iTemArray())
        EXPECT_LT(item.toMap().value("k").toString().size(), 1 << 20);
}
