#pragma once

#include "FileList.h"
#include "ToolOutput.h"
#include "ToolVariant.h"

#include <QString>

// An upload by a tool that lies, as a test asks through the account's "lie" entry: it sends
// nothing, reports every listed file done all the same, and ends with status 0. The lies:
//   "negativeSize"      the record gives the file a size of -5 bytes
//   "offsetBeyondSize"  the record says 10^23 bytes were sent for the file
//   "recordAfterError"  the tool first names the file in an error line on its standard error,
//                       then reports 10 bytes of it sent
class LyingUpload {
public:
    LyingUpload(const QString& lie, const FileList& list, const ToolVariant& variant, ToolOutput& output)
        : mLie(lie), mList(list), mVariant(variant), mOutput(output) {}

    // Unknown lies are refused with status 1, so that a test's typing error shows.
    int run();

private:
    QString recordLine(const FileList::Entry& entry) const;
    QString errorLine(const FileList::Entry& entry) const;

    QString mLie;
    const FileList& mList;
    const ToolVariant& mVariant;
    ToolOutput& mOutput;
};
