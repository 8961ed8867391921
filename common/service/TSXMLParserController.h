#pragma once

#include <QByteArray>
#include <QVariantList>
#include <QXmlStreamReader>

// Reads a whole XML answer of the account service into a list of attribute dictionaries: every
// start tag that has at least one attribute adds one QVariantMap (attribute name to value, as
// text), in document order; tags without attributes, text and end tags add nothing. The account
// look-up and the login read the attributes of the first item.
//
// Attribute names are taken as written ("xmlns" and prefixed names included), without namespace
// processing. An answer that does not parse leaves the list holding what was added before the
// error. The reader neither loads external entities nor expands more internal ones than its own
// limit allows, so an answer cannot make it read files or grow without bound.
class TSXMLParserController {
public:
    // The reader keeps its own copy of the bytes; the list starts empty.
    explicit TSXMLParserController(const QByteArray& data);

    // Reads the answer to its end or to its first error; true when it was well formed. Reading
    // again after the end adds nothing.
    bool parseXML();
    // The attribute dictionaries gathered so far.
    const QVariantList& iTemArray() const { return mItemArray; }
    void resetItems() { mItemArray.clear(); }
    // The reader's description of the error that ended the last parseXML, empty after success.
    QString errorString() const { return mXMLParser.errorString(); }

private:
    QXmlStreamReader mXMLParser;
    QVariantList mItemArray;
};
