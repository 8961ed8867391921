/*
 * Tests what a run needs in a fixed order and returns at the first gap: the engine kind, the list
 * files, the kind's throttle file, the port keys and last the kind's own layouts. The host turns
 * keys into paths, and the kind says which throttle file, ports and layouts apply.
 */
#include "RunProfileCheck.h"

#include "EngineKind.h"
#include "RunFileHost.h"
#include "RunProfile.h"

#include <QDir>

#include <utility>
#include <vector>

namespace {

// The profile's file keys with the names of the fields they fill.
std::vector<std::pair<QString, QString>> fileKeys(const RunProfile::Files& files) {
    std::vector<std::pair<QString, QString>> keys{{"list template", files.listTemplate}};
    for (int engine = 0; engine < 2; ++engine) {
        // The arrays count from 0 but the names from 1, so an empty source[1] is reported as
        // "source list 2".
        const QString number = QString::number(engine + 1);
        keys.emplace_back("source list " + number, files.source[engine]);
        keys.emplace_back("request list " + number, files.requestList[engine]);
        keys.emplace_back("increment list " + number, files.incrementList[engine]);
        keys.emplace_back("request size " + number, files.requestSize[engine]);
        keys.emplace_back("error log " + number, files.errorLog[engine]);
    }
    return keys;
}

} // namespace

QString RunProfileCheck::missingKey(const RunProfile& profile, const EngineKind* kind,
                                    const RunFileHost& host) {
    // Must come first, as the kind is dereferenced further down.
    if (!kind)
        return QStringLiteral("account kind");
    for (const auto& [field, key] : fileKeys(profile.files)) {
        // An empty key cannot name itself, so its field's name is returned instead.
        if (key.isEmpty())
            return field;
        const QString path = host.runFilePath(key);
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return key;
    }
    // A run starts unpaused through its kind's throttle file, so it must know where that is.
    const QString throttle = kind->throttleFile(profile).key;
    if (throttle.isEmpty())
        return QStringLiteral("throttle file");
    if (const QString path = host.runFilePath(throttle); path.isEmpty() || !QDir::isAbsolutePath(path))
        return throttle;
    if (kind->usesTunnel() && (profile.tunnelPortKey.isEmpty() || profile.directPortKey.isEmpty()))
        return QStringLiteral("port key");
    return kind->missingLayout(profile);
}
