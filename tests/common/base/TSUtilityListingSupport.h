#pragma once

#include "TSUtility.h"

#include <QDebug>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

// What the tests of the remote listing parsers and search splitters share: records as the parsers
// give them, a readable form of them (and of anything else a QVariant holds) for comparisons whose
// failures a person has to read, the splitters' out-parameters, and the hidden-file setting.

inline std::string describe(const QVariant& value) {
    QString text;
    QDebug(&text).noquote() << value;
    return text.toStdString();
}

inline std::string describe(const QVariantList& records) {
    return describe(QVariant(records));
}

inline QVariantMap record(const QString& name, const QString& size, const QString& date) {
    return {{"filePath", name}, {"fileSize", size}, {"fileModificationDate", date}};
}

inline const QString kDate = QStringLiteral("2012-01-05 10:00:00");

// What a splitter put into its out-parameters; "untouched" when it left them as they were.
inline const QString kUntouched = QStringLiteral("untouched");

struct SearchFields {
    QString size = kUntouched;
    QString path = kUntouched;
    QString date = kUntouched;
    QString version = kUntouched;
    QString permission = kUntouched;

    std::string text() const {
        return describe(QVariant(QStringList{size, path, date, version, permission}));
    }
};

// Hands the hidden-file setting back as it was, so one test cannot change another's listing.
class ShowHiddenFiles {
public:
    explicit ShowHiddenFiles(bool show) : mBefore(TSUtility::showHiddenFiles()) {
        TSUtility::setShowHiddenFiles(show);
    }
    ~ShowHiddenFiles() { TSUtility::setShowHiddenFiles(mBefore); }

private:
    bool mBefore;
};
