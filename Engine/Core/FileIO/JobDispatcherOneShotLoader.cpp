/*
 * Passes the IO stage on to the dispatcher through a liveness check, since the raw pointer kept
 * here may outlive its target.
 */
#include "FileIO/JobDispatcherOneShotLoader.h"

#include "FileIO/JobDispatcher.h"

JobDispatcherOneShotLoader::JobDispatcherOneShotLoader(JobDispatcher* dispatcher)
    : OneShotLoader("JobDispatcherOneShotLoader", true, 1, 0), dispatcher_(dispatcher) {}

void JobDispatcherOneShotLoader::streamedIOLoading() {
    if (dispatcher_) JobDispatcher::handleJobsIfAlive(dispatcher_);
}
