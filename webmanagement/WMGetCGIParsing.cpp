/*
 * Reads the document as a stream: startElement and endElement collect values as the tags pass, and
 * Parseresult hands over the parameters and schedule once the end is reached without an error. The
 * collecting members are not reset at the start, so an object serves one call of Parseresult.
 */
#include "WMGetCGIParsing.h"

#include <QXmlStreamReader>

namespace {

const QStringList kScheduleElements = {"STATUS",  "DESKTOPNOTIFICATION", "CUTOFFTIME", "STARTMISSEDSCHJOB",
                                       "MAILIDS", "MAILNOTIFYOPTIONS",   "FREQUENCY",  "SCHSELDAY"};

QMap<QString, QString> attributesOf(const QXmlStreamAttributes& attributes) {
    QMap<QString, QString> values;
    for (const QXmlStreamAttribute& attribute : attributes)
        values.insert(attribute.qualifiedName().toString(), attribute.value().toString());
    return values;
}

} // namespace

WMGetCGIParsing::WMGetCGIParsing(const QByteArray& data) : mCGIData(data) {}

int WMGetCGIParsing::Parseresult() {
    if (mCGIData.isEmpty() || mCGIData.size() > kLargestDocument)
        return 0;
    QXmlStreamReader reader(mCGIData);
    bool started = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            mScripData = {};
            return 0;
        case QXmlStreamReader::StartElement:
            started = true;
            startElement(reader.name().toString(), attributesOf(reader.attributes()));
            break;
        case QXmlStreamReader::EndElement:
            endElement(reader.name().toString());
            break;
        case QXmlStreamReader::Characters:
            // The name is empty after an end tag, so the white space between sibling elements is
            // dropped.
            if (!_xmlelement.isEmpty())
                _value += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || !started) {
        // The request's attributes and command were stored directly while reading, so they must be
        // emptied here.
        mScripData = {};
        return 0;
    }
    mScripData.mParameters = _parmList;
    mScripData.mScheduleJob = _scheduleSetting.value_or(QMap<QString, QString>());
    return 1;
}

// _value is not cleared here: <X>a<PARAM>b</PARAM></X> gives the parameter "ab". Text directly
// after a REQUEST or SCHEDULE tag is skipped, since no element name is set.
void WMGetCGIParsing::startElement(const QString& name, const QMap<QString, QString>& attributes) {
    _xmlelement.clear();
    if (name == QLatin1String("REQUEST"))
        mScripData.mRequestDetails = attributes;
    else if (name == QLatin1String("SCHEDULE"))
        _scheduleSetting.emplace();
    else
        _xmlelement = name;
}

// Schedule values count only after a SCHEDULE was opened. Empty ones are left out, so they look
// the same as missing ones.
void WMGetCGIParsing::endElement(const QString& name) {
    if (name == QLatin1String("COMMAND"))
        mScripData.mCommand = _value;
    else if (name == QLatin1String("PARAM"))
        _parmList << _value;
    else if (kScheduleElements.contains(name) && _scheduleSetting && !_value.isEmpty())
        _scheduleSetting->insert(name, _value);
    _value.clear();
    _xmlelement.clear();
}
