// libFuzzer target for the web-management request parser. Besides not crashing, each parse must
// keep the parser's promises; a broken one aborts, so libFuzzer keeps the input:
//   - reading the same bytes twice gives the same request;
//   - a refused document gives an empty request;
//   - the schedule holds only the schedule elements, never an empty value;
//   - no value is longer than the document.
#include "WMGetCGIParsing.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QStringList kScheduleElements = {"STATUS",  "DESKTOPNOTIFICATION", "CUTOFFTIME", "STARTMISSEDSCHJOB",
                                       "MAILIDS", "MAILNOTIFYOPTIONS",   "FREQUENCY",  "SCHSELDAY"};

void check(bool promise) {
    if (!promise)
        std::abort();
}

bool same(const WMGetCGIData& a, const WMGetCGIData& b) {
    return a.mCommand == b.mCommand && a.mParameters == b.mParameters && a.mScheduleJob == b.mScheduleJob &&
           a.mRequestDetails == b.mRequestDetails;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    WMGetCGIParsing first(bytes);
    WMGetCGIParsing second(bytes);
    const int result = first.Parseresult();
    check(second.Parseresult() == result);
    check(same(first.ParsedData(), second.ParsedData()));
    const WMGetCGIData& request = first.ParsedData();
    if (result != 1)
        check(same(request, WMGetCGIData()));
    check(request.mCommand.size() <= bytes.size());
    for (const QString& parameter : request.mParameters)
        check(parameter.size() <= bytes.size());
    for (auto it = request.mScheduleJob.cbegin(); it != request.mScheduleJob.cend(); ++it)
        check(kScheduleElements.contains(it.key()) && !it.value().isEmpty() &&
              it.value().size() <= bytes.size());
    return 0;
}
