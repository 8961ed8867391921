/*
 * Repeats one executer's check with the same cookie until its state is no longer Accepted or the
 * sleeper is interrupted.
 */
#include "WMCommandManger.h"

WMCommandManger::WMCommandManger(const WMUser& user, const WMCommandExecuter::Services& services)
    : mUser(user), mServices(services) {}

int WMCommandManger::CommandPoll(const QByteArray& cookie) {
    WMCommandExecuter executer(cookie, mUser, mServices);
    do {
        executer.CheckForCommand();
    } while (executer.CommandState() == WMCommandExecuter::Accepted && !mServices.sleeper.isInterrupted());
    return 0;
}
