#pragma once

#include <functional>

class QProcess;

// Ties a child process's life to the program that starts it: the kernel sends the child SIGKILL
// when its parent ends, also when the parent is killed with signal 9 or crashes and so cannot
// stop it. Without this, a transfer tool of a killed program goes on uploading its whole list
// with no one to read, pause or stop it, and a tunnel keeps its port. SIGKILL, because nobody is
// left to wait for a graceful end, and a child its parent had paused (SIGSTOP) may hold any other
// signal for good. A program that ends in order stops its children itself first.
//
// Every path that starts a child of the programs goes through endWithParent; only a program meant
// to outlive its starter (another program of the user's, started detached) does not.
//
// The kernel counts the thread that started the child as its parent, not the whole program: a
// child started on a worker thread ends when that thread does. Start a child on a thread that
// waits for it to end (every synchronous run does), or on the main thread.
class ChildLifetime {
public:
    // Applies to every later start of the process object.
    static void endWithParent(QProcess& process);
    // The same, after steps of the caller's own, run in the child between fork and exec (they
    // must be async-signal-safe, such as setpgid).
    static void endWithParent(QProcess& process, std::function<void()> firstInChild);
};
