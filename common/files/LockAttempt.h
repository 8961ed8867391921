#pragma once

// How one try at a change under a shared file's lock went, for the callers that must not wait
// for the lock: Busy while another program holds it, so that the change can be tried again later.
enum class LockAttempt { Done, Busy, Failed };
