#pragma once

#include <QHash>
#include <QString>

#include <functional>

// The end of every alert sheet of the main window is handled in one place: the sheet's context
// text names the handler, which gets the button's return code. A context no handler is known
// for, and a sheet that ends a second time, change nothing.
class SheetEndDispatcher {
public:
    using Handler = std::function<void(int returnCode)>;

    void setHandler(const QString& context, Handler handler);
    // Notes a sheet begun with the context; only a begun sheet can end.
    void sheetBegan(const QString& context);
    // True when a handler ran.
    bool sheetDidEnd(int returnCode, const QString& context);

private:
    QHash<QString, Handler> mHandlers;
    QHash<QString, int> mOpenSheets;
};
