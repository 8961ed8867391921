#include "RunProfile.h"

#include "ThrottleFiles.h"

namespace {

const QString kModule = QStringLiteral("%1@%2::tessary");
const QString kModuleFolder = QStringLiteral("%1@%2::tessary/");

EngineLayouts sameForBoth(const EngineLayout& firstStart, const EngineLayout& loadSharing) {
    return EngineLayouts{{firstStart, firstStart}, {loadSharing, loadSharing}};
}

// The daemon starts every classic engine alike; a handed-over list's destination ends in a slash.
// The port follows the tunnel at load sharing too, so a later list reaches the storage server the
// way the engine's first list did.
EngineLayouts daemonClassic() {
    const QStringList options{"--relative", "-z",        "--compress",      "-v",
                              "-t",         "--inplace", "--bwlimit=32765", "--timeout=900",
                              "{port}",     "{errlog}",  "--progress",      "--block-size=30720",
                              "{files}",    "/",         "{destination}"};
    return sameForBoth({options, {kModule, "", "/%1"}}, {options, {kModuleFolder, "", "%1/"}});
}

// An Orka list goes into the multiple-computer folder on any stored switch, and only when it
// holds something.
EngineLayouts daemonOrka() {
    const EngineLayout layout{{"--relative", "--add-progress", "--xml-output", "--timeout=900", "{errlog}",
                               "{temp}", "{port}", "{bandwidth}", "{proxy}", "{key?}", "{cancel}", "{files}",
                               "/", "{destination}"},
                              {kModuleFolder, "", "%1/"}};
    EngineLayouts layouts = sameForBoth(layout, layout);
    layouts.folderOnAnySwitch = true;
    layouts.folderNeedsListContent = true;
    return layouts;
}

const QString kRestoreSource = QStringLiteral("%1@%2::tessary%3");
const QString kSearchRestoreSource = QStringLiteral("%1@%2::tessary/%3/");

// A restore keeps the names as listed and writes in place of nothing: no "--inplace",
// "--bwlimit" or "--relative". Through the tunnel a handed-over list's folder ends in a slash.
void addClassicRestore(EngineLayouts& layouts) {
    const QStringList head{"--compress", "-v",       "-t",         "--timeout=900",
                           "{port}",     "{errlog}", "--progress", "--block-size=30720",
                           "{files}"};
    const QStringList tail{"{source}", "{target}"};
    const EngineLayout::Source first{kRestoreSource, kSearchRestoreSource, QString()};
    const EngineLayout::Source handedOver{kRestoreSource, kSearchRestoreSource, "%1@%2::tessary%3/"};
    const EngineLayout withCancel{head + QStringList{"{cancel}"} + tail, {}, first};
    const EngineLayout shared{head + QStringList{"{cancel}"} + tail, {}, handedOver};
    layouts.restoreFirstStart[0] = withCancel;
    layouts.restoreFirstStart[1] = EngineLayout{head + tail, {}, first};
    layouts.restoreLoadSharing[0] = shared;
    layouts.restoreLoadSharing[1] = shared;
}

// Only the application's engine one watches the cancel file on its first list; at load sharing
// both do, and "--relative" comes after "--inplace".
EngineLayouts applicationClassic() {
    const QStringList head{"--compress", "-v", "-t", "--inplace", "--bwlimit=32765", "--relative"};
    const QStringList middle{"--timeout=900",      "{port}", "{errlog}", "--progress",
                             "--block-size=30720", "{files}"};
    const QStringList tail{"/", "{destination}"};
    const EngineLayout::Destination first{kModule, "/", "/%1/"};
    const EngineLayout::Destination handedOver{kModuleFolder, "/", "/%1/"};
    const QStringList loadSharing =
        QStringList{"--compress", "-v", "-t", "--inplace", "--relative", "--bwlimit=32765"} + middle +
        QStringList{"{cancel}"} + tail;
    EngineLayouts layouts{
        {{head + middle + QStringList{"{cancel}"} + tail, first}, {head + middle + tail, first}},
        {{loadSharing, handedOver}, {loadSharing, handedOver}}};
    addClassicRestore(layouts);
    return layouts;
}

EngineLayouts applicationOrka() {
    const EngineLayout::Destination destination{kModule, "/", "/%1/"};
    const EngineLayout first{{"{bandwidth}", "{proxy}", "--relative", "--add-progress", "--xml-output",
                              "--timeout=900", "{temp}", "{port}", "{key?}", "{errlog}", "{cancel}",
                              "{files}", "/", "{destination}"},
                             destination};
    const EngineLayout loadSharing{{"--relative", "--add-progress", "--xml-output", "--timeout=900",
                                    "{errlog}", "{port}", "{bandwidth}", "{proxy}", "{key?}", "{cancel}",
                                    "{files}", "/", "{destination}"},
                                   destination};
    EngineLayouts layouts = sameForBoth(first, loadSharing);
    // A restore names the time-out on its first list only with a key of its own.
    const EngineLayout::Source source{kRestoreSource, kSearchRestoreSource, QString()};
    const QStringList head{"--relative", "--add-progress", "--xml-output", "{errlog}", "{temp}", "{port}"};
    const QStringList tail{"{cancel}", "{files}", "{source}", "{target}"};
    const EngineLayout restoreFirst{
        head + QStringList{"{keytimeout?}", "{proxy}", "{key?}"} + tail, {}, source};
    const EngineLayout restoreShared{
        head + QStringList{"--timeout=900", "{proxy}", "{key?}"} + tail, {}, source};
    layouts.restoreFirstStart[0] = layouts.restoreFirstStart[1] = restoreFirst;
    layouts.restoreLoadSharing[0] = layouts.restoreLoadSharing[1] = restoreShared;
    return layouts;
}

// Both programs' Orka tools read the account's Orka file, which holds the share itself.
const RunProfile::ThrottleFile kOrkaThrottle{"BandwidthThrottleFilePathForOrka", true};

} // namespace

QString RunProfile::ThrottleFile::rateText(int share) const {
    return ThrottleFiles::rateText(share, holdsShare);
}

RunProfile RunProfile::daemon() {
    const Files files{"ScheduleBackupProgressFilePath",
                      {"SchedulerSourceAFilePath", "SchedulerSourceBFilePath"},
                      {"ScheduleBackupRequestListA", "ScheduleBackupRequestListB"},
                      {"ScheduleBackupRequestIncrementListA", "ScheduleBackupRequestIncrementListB"},
                      {"ScheduleBackupRequestSizeA", "ScheduleBackupRequestSizeB"},
                      {"SchedulerEngine1ErrorPath", "SchedulerEngine2ErrorPath"}};
    const Texts texts{"Close Progress window.4",
                      "Close Progress window.6",
                      "Close Progress window.5",
                      "Close Progress window.7",
                      QString(),
                      "Contents of the Backup set: ",
                      QString()};
    return RunProfile{.name = "daemon",
                      .classic = daemonClassic(),
                      .orka = daemonOrka(),
                      .tunnelPortKey = "DSSLPort",
                      .directPortKey = "NonSSLPort",
                      .fixedOrkaPortOption = QString(),
                      .files = files,
                      .classicThrottle = {"SchedulerBandwidthThrottleFilePath", false},
                      .orkaThrottle = kOrkaThrottle,
                      .errorColumn = ErrorClassifier::Column::Daemon,
                      .transferToolKeys = {"SchedulerExecuterPath", "ExecuterPathOrka"},
                      .cancelFileKey = "SchedulerRSyncCancelFilePath",
                      .progress = ProgressFigures::Rules::daemon(),
                      .engineEndProgress = ProgressFigures::Rules::daemonEngineEnd(),
                      .texts = texts,
                      .sessionUploadFolder = "SessionUpload/Sch"};
}

RunProfile RunProfile::application() {
    const Files files{"InteractiveBackupProgressFilePath",
                      {"SourceAFilePath", "SourceBFilePath"},
                      {"InteractiveBackupRequestListA", "InteractiveBackupRequestListB"},
                      {"InteractiveBackupRequestIncrementListA", "InteractiveBackupRequestIncrementListB"},
                      {"InteractiveBackupRequestSizeA", "InteractiveBackupRequestSizeB"},
                      {"Engine1ErrorPath", "Engine2ErrorPath"}};
    // The application pauses a classic account's transfers through the Orka file too, so that is
    // the file its run starts unpaused; it holds the share, as for an Orka account.
    const ThrottleFile classicThrottle = kOrkaThrottle;
    // The application traces no close of its window for the quota stop.
    const Texts texts{"Closing process window.1",
                      "Closing process window.2",
                      QString(),
                      "Closing process window.3",
                      "Successfully logged on to '%1' account",
                      "Content of the current backup set: ",
                      "Contents of the Restore set: "};
    return RunProfile{.name = "application",
                      .classic = applicationClassic(),
                      .orka = applicationOrka(),
                      .tunnelPortKey = "SSLPort",
                      .directPortKey = "NonSSLPort",
                      .fixedOrkaPortOption = "--port=443",
                      .files = files,
                      .classicThrottle = classicThrottle,
                      .orkaThrottle = kOrkaThrottle,
                      .errorColumn = ErrorClassifier::Column::Application,
                      .transferToolKeys = {"ExecuterPath", "ExecuterPathOrka"},
                      .cancelFileKey = "RSyncCancelFilePath",
                      .progress = ProgressFigures::Rules::application(),
                      .engineEndProgress = ProgressFigures::Rules::application(),
                      .texts = texts,
                      .sessionUploadFolder = "SessionUpload/Int"};
}
