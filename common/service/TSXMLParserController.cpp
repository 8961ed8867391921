/*
 * Walks the reader token by token, so nested tags end up side by side in one flat list. atEnd()
 * also turns true on a parse error, which ends the loop; hasError() then tells the two endings
 * apart.
 */
#include "TSXMLParserController.h"

#include <QVariantMap>

TSXMLParserController::TSXMLParserController(const QByteArray& data) : mXMLParser(data) {
    mXMLParser.setNamespaceProcessing(false);
}

bool TSXMLParserController::parseXML() {
    while (!mXMLParser.atEnd()) {
        if (mXMLParser.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = mXMLParser.attributes();
        if (attributes.isEmpty())
            continue;
        QVariantMap item;
        for (const QXmlStreamAttribute& attribute : attributes)
            item.insert(attribute.qualifiedName().toString(), attribute.value().toString());
        mItemArray.append(item);
    }
    return !mXMLParser.hasError();
}
