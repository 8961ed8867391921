#pragma once

#include "AccountChangeJob.h"
#include "RenameRequest.h"

// One rename on an Orka account: the tool's "--rename" with the old and the new path, on a
// worker; an image's two thumbnails ("_THINT", "_THSML") are renamed after it, and their
// failures, which an image without thumbnails meets, are passed over. The result's alert and
// session lines say why a rename failed; its session lines name the rename when it succeeded.
class RenameJob : public AccountChangeJob {
    Q_OBJECT
public:
    static const QString kMaintenanceAlert;
    static const QString kUploadInProgressAlert;
    static const QString kFailureAlert;

    // The request must be of kind Rename.
    RenameJob(const RemoteAccount& account, const RenameRequest& request, QObject* parent = nullptr);

    static QStringList arguments(const RemoteAccount& account, const QString& oldPath, const QString& newPath,
                                 const QString& keyPath);
    // The outcome of the item's own rename from the tool's error text and output.
    static AccountChangeResult resultOf(const RenameRequest& request, const QString& error,
                                        const QString& output);

    void start() override;

private:
    RenameRequest mRequest;
};
