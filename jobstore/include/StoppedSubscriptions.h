#pragma once

#include <chrono>

// The ids of subscription rows that a StopPersistentChannel removed, kept in
// this process so that signals made for them before the stop are not
// posted after it, while a row removed with its job still gets the signal
// made before. An id given to a new row is forgotten. Holds the newest
// stops only (far more than a lane ever waits behind). Thread-safe.
//
// A signal's post is begun and ended here too: a stop noted is seen by
// every post not yet begun, and the stop can wait for the posts of that
// subscription begun before it, so nothing of a stopped channel arrives
// after its stop was answered.
namespace StoppedSubscriptions
{
void Note(int id);
void Forget(int id);
bool WasStopped(int id);
// Marks a post of the subscription as under way; false, marking nothing,
// when its channel was stopped.
bool BeginPost(int id);
// The post BeginPost allowed has ended.
void EndPost(int id);
// Waits until no post of the subscription is under way, at most until
// deadline; false when one still is then.
bool AwaitPosts(int id, std::chrono::steady_clock::time_point deadline);
} // namespace StoppedSubscriptions
