#pragma once

#include "EngineStart.h"
#include "ErrorClassifier.h"
#include "ErrorRow.h"
#include "FailedFileLines.h"
#include "RunProfile.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <utility>

class EngineStarts;
struct EngineLayout;
struct EngineLayouts;
class NorvaneProcessLib;

// The kind of transfer engine an account uses, chosen once per run: what its command lines, its
// environment and its connection look like. The program's profile says where each option goes.
class EngineKind {
public:
    // The tool path and its arguments; when the profile lacks a value the start needs, no
    // arguments and the placeholder that had none.
    struct CommandLine {
        QStringList arguments;
        QString missing;
        bool isComplete() const { return missing.isEmpty(); }
    };

    virtual ~EngineKind() = default;

    CommandLine commandLine(const RunProfile& profile, const EngineStart& start) const;
    // The first of the profile's layouts for this kind without options, as the trace names it;
    // empty when every way of starting each engine has its options.
    QString missingLayout(const RunProfile& profile) const;
    // The child's own environment: the password never goes into the program's environment, and
    // engine two runs with a plain shell.
    QProcessEnvironment environment(QProcessEnvironment base, const QString& password,
                                    const QProcessEnvironment& proxy, int engine) const;

    QString passwordVariable() const { return mTraits.passwordVariable; }
    // The word the tool calls itself in its messages.
    QString toolWord() const { return mTraits.toolWord; }
    bool usesTunnel() const { return mTraits.usesTunnel; }
    // The engine reads the account's private key from a file the run writes for it.
    bool takesKeyFile() const { return mTraits.takesKeyFile; }
    // The engines read the throttle rate from files of their own, one per engine.
    bool readsRateFiles() const { return mTraits.readsRateFiles; }
    // The run keeps thumbnails of the pictures it backs up.
    bool makesThumbnails() const { return mTraits.makesThumbnails; }
    // A restore's names are read from the account's root, each after its list's folder.
    bool restoresFromRoot() const { return mTraits.restoresFromRoot; }
    // The program's throttle file for this kind's tools: its key and the form of its rate.
    virtual const RunProfile::ThrottleFile& throttleFile(const RunProfile& profile) const = 0;
    // Helpers that start the tool on their own (the extended-attribute upload) start it this way.
    bool speaksOrkaProtocol() const { return mTraits.speaksOrkaProtocol; }

    // What the program whose column is read makes of an error text of this kind's tool.
    ErrorClassifier::Verdict classifyError(const ErrorClassifier::Input& input,
                                           ErrorClassifier::Column column) const;
    virtual const ErrorTable& errorTable() const = 0;
    // The file and reason a failed-file line of the kept text names, as the program reads it.
    virtual std::optional<FailedFileLines::FailedFile> failedFile(const QString& line,
                                                                  ErrorClassifier::Column column) const = 0;

    virtual void firstStart(EngineStarts& starts, int engine, const QString& list) const = 0;
    virtual void shareLoad(EngineStarts& starts, NorvaneProcessLib* engine) const = 0;

protected:
    struct Traits {
        QString passwordVariable;
        QString toolWord;
        bool usesTunnel = false;
        bool takesKeyFile = false;
        bool readsRateFiles = false;
        bool makesThumbnails = false;
        // The proxy's password goes into the child's environment.
        bool takesProxy = false;
        bool speaksOrkaProtocol = false;
        bool restoresFromRoot = false;
        // The tool's closing line after per-file failures; empty when only the whole text decides.
        QString summaryKey = QString();
    };

    explicit EngineKind(Traits traits) : mTraits(std::move(traits)) {}

    virtual const EngineLayouts& layouts(const RunProfile& profile) const = 0;
    // Empty when the profile has no port for the start.
    virtual QString portOption(const RunProfile& profile, const EngineStart& start) const = 0;
    // What a start without a port lacked, as the trace names it.
    virtual QString missingPort(const RunProfile&, const EngineStart&) const {
        return QStringLiteral("{port}");
    }

private:
    const EngineLayout& layout(const RunProfile& profile, const EngineStart& start) const;
    QString host(const EngineStart& start) const;
    QString destination(const EngineLayouts& all, const EngineLayout& layout, const EngineStart& start) const;
    QString restoreSource(const EngineLayout& layout, const EngineStart& start) const;

    Traits mTraits;
};
