#pragma once

#include <QProcess>
#include <QString>

// Administrator rights for one installed helper program. pkexec asks the user (through the
// session's authentication agent) for the password once and starts the helper as root; the
// helper then stays running and takes its requests one line at a time on its standard input,
// answering each with one line, until its input is closed. So the password is asked once, and
// the privileged work keeps its place among the unprivileged steps.
//
// The helper says "ready" when it can take requests. One thread uses an object: it starts and
// waits for the child itself, so it belongs on a thread that may wait (a job, not a window).
class Authorization {
public:
    enum class Refusal {
        None,
        // pkexec is not there.
        Missing,
        // The user dismissed the password dialog (pkexec's 126).
        Dismissed,
        // Not authorized, or no authentication agent in the session (pkexec's 127).
        NotAuthorized,
        // The helper ran but did not get ready.
        HelperFailed,
        // The program was told to stop while waiting for the password.
        Stopped
    };

    explicit Authorization(const QString& helperPath);
    ~Authorization();
    Authorization(const Authorization&) = delete;
    Authorization& operator=(const Authorization&) = delete;

    // Starts the helper through pkexec and waits, as long as the user takes to answer the password
    // dialog, for its "ready". Refusal::None when it is ready; otherwise the helper does not run
    // and detail says what it or pkexec said.
    Refusal start(QString* detail = nullptr);
    bool isReady() const { return mReady; }
    // One request line (it must hold no line break) and the helper's answer; empty when the helper
    // has ended or does not answer.
    QString request(const QString& line);
    // Closes the helper's input, which ends it, and waits for it.
    void finish();

private:
    QString readLine(int timeoutMs);

    QString mHelperPath;
    QProcess mProcess;
    bool mReady = false;
};
