// The calls the game records for the movie thread to make at the start of
// its next loop.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformArgument.h"

class ScaleformMovieInstance;

// A method call of a kept object recorded for the movie thread.
struct QueuedObjectInvoke {
    ref_ptr<ScaleformActionscriptObject> target;
    std::string name;
    std::vector<ScaleformArgument> arguments;
};
// A function call of a movie recorded for the movie thread.
struct QueuedMovieInvoke {
    ref_ptr<ScaleformMovieInstance> target;
    std::string path;
    std::vector<ScaleformArgument> arguments;
};

// The recorded calls, one set for the process. The object calls are
// recorded on the main thread into the pending list, handed to the movie
// thread at the end of the frame's movie step and made at the start of its
// next loop; the movie calls are recorded under the service's lock from any
// thread and made at the start of the next loop.
class ScaleformInvokeQueues {
public:
    static std::vector<QueuedObjectInvoke>& pendingObjectInvokes();
    static std::vector<QueuedObjectInvoke>& processingObjectInvokes();
    static std::vector<QueuedMovieInvoke>& movieInvokes();
    static constexpr size_t kMaxObjectInvokeArguments = 7;
    static constexpr size_t kMaxMovieInvokeArguments = 17;
};

// Records a method call of the object with copies of the arguments before
// the first of kind none; main thread only. True.
bool queueObjectInvoke(const ref_ptr<ScaleformActionscriptObject>& target, const std::string& name,
                       const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                       const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {},
                       const ScaleformArgument& a5 = {}, const ScaleformArgument& a6 = {},
                       const ScaleformArgument& a7 = {});
// Waits for the loop, then hands the pending object calls to the movie
// thread, after any it has not made yet.
void swapQueuedObjectInvokes();
// On the movie thread at the start of a loop, under the service's lock.
void runQueuedObjectInvokes();
void runQueuedMovieInvokes();
