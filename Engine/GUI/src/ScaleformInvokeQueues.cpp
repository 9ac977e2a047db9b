/*
 * Holds calls into movies until they are run together. Calls on ActionScript objects pass through
 * two lists: they are queued as pending, handed over to the processing list by the swap, and made
 * by the run function, so one that is queued but not yet swapped is not run. Calls on whole movies
 * have a single list and need no swap.
 */
#include "GUI/ScaleformInvokeQueues.h"

#include <utility>

#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieInstance.h"

std::vector<QueuedObjectInvoke>& ScaleformInvokeQueues::pendingObjectInvokes() {
    static std::vector<QueuedObjectInvoke> list;
    return list;
}

std::vector<QueuedObjectInvoke>& ScaleformInvokeQueues::processingObjectInvokes() {
    static std::vector<QueuedObjectInvoke> list;
    return list;
}

std::vector<QueuedMovieInvoke>& ScaleformInvokeQueues::movieInvokes() {
    static std::vector<QueuedMovieInvoke> list;
    return list;
}

bool queueObjectInvoke(const ref_ptr<ScaleformActionscriptObject>& target, const std::string& name,
                       const ScaleformArgument& a1, const ScaleformArgument& a2, const ScaleformArgument& a3,
                       const ScaleformArgument& a4, const ScaleformArgument& a5, const ScaleformArgument& a6,
                       const ScaleformArgument& a7) {
    QueuedObjectInvoke record{target, name, {}};
    for (const ScaleformArgument* argument : {&a1, &a2, &a3, &a4, &a5, &a6, &a7}) {
        // The first argument of kind none ends the list, so later ones are lost: with a1, a2 and
        // a4 given but a3 none, two are recorded.
        if (argument->getKind() == ScaleformArgument::KIND_NONE) break;
        record.arguments.push_back(*argument);
    }
    ScaleformInvokeQueues::pendingObjectInvokes().push_back(std::move(record));
    return true;
}

// Appended rather than replacing: calls handed over twice before one loop
// ran are all made.
void swapQueuedObjectInvokes() {
    // This comes before the lists are touched, so calls queued until it returns are still handed
    // over below.
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    std::vector<QueuedObjectInvoke>& pending = ScaleformInvokeQueues::pendingObjectInvokes();
    std::vector<QueuedObjectInvoke>& processing = ScaleformInvokeQueues::processingObjectInvokes();
    for (QueuedObjectInvoke& record : pending) processing.push_back(std::move(record));
    // The records were moved from and are now hollow; without the clear, the next swap would hand
    // them over again.
    pending.clear();
}

void runQueuedObjectInvokes() {
    std::vector<QueuedObjectInvoke> records;
    // The shared list is emptied into a local one first, so a call that adds records while these
    // run cannot disturb the loop; such records wait for the next run.
    records.swap(ScaleformInvokeQueues::processingObjectInvokes());
    for (const QueuedObjectInvoke& record : records) {
        // A record without a target or with more arguments than the limit is dropped silently, and
        // the rest still run.
        if (!record.target || record.arguments.size() > ScaleformInvokeQueues::kMaxObjectInvokeArguments) continue;
        if (record.arguments.empty()) {
            // No argument at all, not one undefined one.
            if (const ref_ptr<ScaleformMovieInstance>& movie = record.target->getMovieInstance())
                movie->invokeMethod(record.target->getPath() + "." + record.name, {});
            continue;
        }
        std::vector<const ScaleformArgument*> arguments;
        // The pointers lead into the record, which stays in place until the loop ends.
        for (const ScaleformArgument& argument : record.arguments) arguments.push_back(&argument);
        record.target->invokeNow(record.name, arguments);
    }
}

void runQueuedMovieInvokes() {
    std::vector<QueuedMovieInvoke> records;
    // Taken out whole for the same reason as the object calls: calls queued during the run wait
    // for the next one.
    records.swap(ScaleformInvokeQueues::movieInvokes());
    for (const QueuedMovieInvoke& record : records) {
        std::vector<ScaleformValue> values;
        // Arguments are turned into movie values only now, when the call is made, and keep their
        // order.
        for (const ScaleformArgument& argument : record.arguments) values.push_back(argument.toMovieValue());
        record.target->invokeValues(record.path, values);
    }
}
