#pragma once

#include <QString>

// An alert sheet the controller asks a window to show. Its end comes back to the controller's
// SheetEndDispatcher under the context, with 1 for the default button and 0 for the alternate.
struct SheetRequest {
    QString context;
    QString title;
    QString text;
    QString defaultButton;
    QString alternateButton;
    bool critical = false;

    // A notice with its one "OK" button.
    static SheetRequest notice(const QString& context, const QString& title, const QString& text) {
        SheetRequest request;
        request.context = context;
        request.title = title;
        request.text = text;
        request.defaultButton = QStringLiteral("OK");
        return request;
    }
};
