/*
 * Counts the open sheets of each context, so that an end reaches its handler only if it matches a
 * begin.
 */
#include "SheetEndDispatcher.h"

void SheetEndDispatcher::setHandler(const QString& context, Handler handler) {
    mHandlers.insert(context, std::move(handler));
}

void SheetEndDispatcher::sheetBegan(const QString& context) {
    ++mOpenSheets[context];
}

bool SheetEndDispatcher::sheetDidEnd(int returnCode, const QString& context) {
    const auto open = mOpenSheets.find(context);
    if (open == mOpenSheets.end())
        return false;
    // Counted down before the handler runs, which may therefore begin another sheet of the same
    // context.
    if (--open.value() == 0)
        mOpenSheets.erase(open);
    const auto handler = mHandlers.constFind(context);
    if (handler == mHandlers.constEnd())
        return false;
    handler.value()(returnCode);
    return true;
}
