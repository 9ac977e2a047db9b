// The one-shot loader through which queued jobs reach the memory manager's IO
// stage; only that stage does work. The manager holds the only reference.
#pragma once

#include "Kernel/OneShotLoader.h"

class JobDispatcher;

class JobDispatcherOneShotLoader : public OneShotLoader {
public:
    explicit JobDispatcherOneShotLoader(JobDispatcher* dispatcher);

    void streamedIOLoading() override;
    void contextLocking() override {}
    void streamedFilling() override {}
    void contextUnlocking() override {}

private:
    JobDispatcher* dispatcher_;
};
