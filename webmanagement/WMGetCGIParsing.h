#pragma once

#include "WMGetCGIData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reads one request document of the get-command reply into a WMGetCGIData: the REQUEST
// element's attributes, the COMMAND, the PARAMs in document order and the values of a SCHEDULE.
// Text is collected under the element that was opened last, so an enclosing element's text
// before a child's becomes part of the child's value, as the site's documents have always been
// read. A document that is not well-formed, declares a DTD (and so entities) or is larger than
// any request is refused.
class WMGetCGIParsing {
public:
    static constexpr qint64 kLargestDocument = qint64(1) << 20;

    explicit WMGetCGIParsing(const QByteArray& data);

    // 1 when the document was read, 0 when it was refused (and the request is then empty).
    int Parseresult();
    const WMGetCGIData& ParsedData() const { return mScripData; }

private:
    void startElement(const QString& name, const QMap<QString, QString>& attributes);
    void endElement(const QString& name);

    QByteArray mCGIData;
    WMGetCGIData mScripData;
    QString _xmlelement;
    QString _value;
    QStringList _parmList;
    std::optional<QMap<QString, QString>> _scheduleSetting;
};
