/*
 * Builds the copies on the caller's thread, runs the steps on the worker and emits the result from
 * the answer.
 */
#include "AccountDetailsJob.h"

#include <memory>

AccountDetailsJob::AccountDetailsJob(AccountRequests& requests, QObject* parent)
    : QObject(parent), mRequests(requests), mJob([&requests] { requests.stop(); }) {}

void AccountDetailsJob::start(const LoginFlow& flow, const AccountSession& session, Steps steps) {
    // Shared because a std::function must be copyable and Result is not.
    const auto result = std::make_shared<Result>(flow, mRequests, session);
    mJob.start([this, result, steps = std::move(steps)]() -> AccountServiceJob::Answer {
        result->outcome = steps(result->flow);
        return [this, result] { emit finished(*result); };
    });
}
