// Closures (blocks that run later, with the task, frame and locals of the moment they were
// made) and the five script passes of a logic tick.
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"

namespace {

// The closure list of the scene that lists a closure (only a scene of a content lists one).
EArray<VyScriptClosure*>* listOf(VyScriptContext* context, VyScene* scene) {
    return scene && context && context->host ? context->host->closuresOf(scene) : nullptr;
}

// The closures a script pass has taken off its lists to run and not run yet. A block run
// before them may delete one (a restart of the scene that lists it deletes its closures
// unrun): it leaves this set as it is deleted, and the pass skips it.
thread_local std::unordered_set<const VyScriptClosure*> setAside;

}  // namespace

VyScriptClosure::VyScriptClosure(VyScriptContext* owner, VyScene* listingScene, VyScriptTask* ownerTask)
    : context(owner), scene(listingScene), task(ownerTask) {
    if (EArray<VyScriptClosure*>* list = listOf(context, scene))
        list->append(this);
}

VyScriptClosure::~VyScriptClosure() {
    setAside.erase(this);
    if (EArray<VyScriptClosure*>* list = listOf(context, scene))
        list->remove(this);
    if (task)
        task->pendingClosures.removeFast(this);
}

VyScriptClosure* VyScriptCommand::makeClosure(VyScriptContext* context, int index, bool nonBlocking) {
    if (index < 0 || index >= parameterCount())
        return nullptr;
    EValue* value = context->evaluate(&parameters[index], false);
    if (!value || value->type != vtBlock || !value->payload.pointer)
        return nullptr;
    auto* body = static_cast<VyScriptBlock*>(value->payload.pointer);
    VyScriptTask* task = context->currentTask();
    if (body->commands.isEmpty() && !task)
        return nullptr;
    // With lazy loading, the scene that owns the task also lists the closure, so that its
    // unload can run it.
    VyScene* listing = nullptr;
    VyScriptHost* host = context->host;
    if (host && host->lazyLoad && task && task->context && task->context->scene != context->scene)
        listing = task->context->scene;
    auto* closure = new VyScriptClosure(context, listing, task);
    closure->command = this;
    closure->block = body;
    closure->frame = context->localFrame;
    closure->nonBlocking = nonBlocking;
    if (closure->frame && closure->frame->locals) {
        closure->captured.reserve(static_cast<size_t>(closure->frame->locals->count()));
        for (VyScriptVariable* local : *closure->frame->locals) {
            EValue copy;
            if (local)
                EValue::copy(&copy, local->value);
            closure->captured.push_back(copy);
        }
    }
    if (!nonBlocking && task)
        task->pendingClosures.append(closure);
    return closure;
}

void VyScriptClosure::swapLocals() {
    if (!frame || !frame->locals)
        return;
    const int count = std::min(static_cast<int>(captured.size()), frame->locals->count());
    for (int i = 0; i < count; i++) {
        VyScriptVariable* local = (*frame->locals)[i];
        if (local && local->value)
            std::swap(*local->value, captured[static_cast<size_t>(i)]);
    }
}

void VyScriptClosure::run() {
    VyScriptTask* previousTask = context->currentTask();
    VyScriptBlock* previousFrame = context->localFrame;
    context->setCurrentTask(task);
    context->localFrame = frame;
    swapLocals();
    if (block) {
        // The block counts as the context's script running: nothing it calls may restart the
        // scene under it. A block made under another scene's task is listed by that scene,
        // whose restart would delete it mid-run: it counts as that scene's script too.
        VyScriptRunning running(context);
        VyScriptContext* lister = scene && context->host ? context->host->scriptContextOf(scene) : nullptr;
        VyScriptRunning listerRunning(lister != context ? lister : nullptr);
        block->runCommands(context);
    }
    swapLocals();
    context->setCurrentTask(previousTask);
    context->localFrame = previousFrame;
    if (task)
        task->pendingClosures.removeFast(this);
}

namespace {

// Runs the set-aside closures, the last set aside first, and deletes each after its run. A
// closure marked in endsScene (parallel to due, when given) waited for its scene's end, and
// runs counted as a handler of it in sceneEndHandlers.
void runSetAside(std::vector<VyScriptClosure*>& due, const std::vector<bool>* endsScene = nullptr,
                 int* sceneEndHandlers = nullptr) {
    setAside.insert(due.begin(), due.end());
    for (size_t i = due.size(); i-- > 0;) {
        if (setAside.erase(due[i]) == 0)
            continue;
        const bool ending = endsScene && (*endsScene)[i];
        if (ending)
            ++*sceneEndHandlers;
        due[i]->run();
        if (ending)
            --*sceneEndHandlers;
        delete due[i];
    }
}

}  // namespace

void VyScriptContext::tickDelayedClosures() {
    std::vector<VyScriptClosure*> due;
    for (int i = delayedClosures.count() - 1; i >= 0; i--) {
        VyScriptClosure* closure = delayedClosures[i];
        if (!closure) {
            delayedClosures.removeAtFast(i);
            continue;
        }
        // A delay at the very bottom of the range (a time far in the past) is simply due.
        if (closure->delay > std::numeric_limits<std::int32_t>::min())
            closure->delay--;
        if (closure->delay <= 0) {
            delayedClosures.removeAtFast(i);
            due.push_back(closure);
        } else if (!closure->nonBlocking && host) {
            host->activityCount++;
        }
    }
    runSetAside(due);
}

void VyScriptContext::tickSignals() {
    for (VyScriptSignal* signal : signals) {
        if (!signal)
            continue;
        if (signal->countdown > 0 && --signal->countdown == 0)
            signal->firePending = true;
        if (signal->firePending) {
            signal->fired = true;
            signal->firePending = false;
            signal->waitedOn = false;
        }
    }
}

void VyScriptContext::tickWaitingClosures() {
    std::vector<VyScriptClosure*> due;
    // Parallel to due: whether the closure waited for the scene's end.
    std::vector<bool> ending;
    for (int i = waitingClosures.count() - 1; i >= 0; i--) {
        VyScriptClosure* closure = waitingClosures[i];
        // A closure whose signal has gone (its scene's script unloaded or restarted) would
        // wait for ever.
        if (!closure || !closure->signal) {
            waitingClosures.removeAtFast(i);
            delete closure;
            continue;
        }
        if (const VyScriptSignal* fired = closure->signal->firedSignal()) {
            waitingClosures.removeAtFast(i);
            due.push_back(closure);
            ending.push_back(isSceneEndSignal(fired));
        }
    }
    runSetAside(due, &ending, &sceneEndHandlers);
}

bool VyScriptContext::isSceneEndSignal(const VyScriptSignal* signal) const {
    if (!signal || signal->context != this || !signal->name)
        return false;
    const char* name = signal->name;
    return std::strcmp(name, "leave") == 0 || std::strcmp(name, "close") == 0 || std::strcmp(name, "closed") == 0;
}

void VyScriptContext::run() {
    topLevelBlock.run(this);
}

void VyScriptContext::clearFiredSignals() {
    for (VyScriptSignal* signal : signals) {
        if (signal)
            signal->fired = false;
    }
    if (!host)
        return;
    for (VyScriptTask* task : tasks) {
        if (task && task->state == TASK_COMPLETED)
            host->completedTaskCount++;
    }
}

void VyScriptContext::flushDelayedClosures() {
    // The commands whose runs led to each closure made during the flush. A closure made by a run
    // of its own command (a timer that queues itself again) is held in the list instead of run,
    // so that the flush ends; every other closure made meanwhile is flushed too.
    std::unordered_map<const VyScriptClosure*, std::vector<const VyScriptCommand*>> lineage;
    std::unordered_set<const VyScriptClosure*> held;
    for (;;) {
        int soonest = -1;
        for (int i = delayedClosures.count() - 1; i >= 0; i--) {
            VyScriptClosure* closure = delayedClosures[i];
            if (!closure) {
                soonest = i;
                break;
            }
            if (held.count(closure))
                continue;
            if (soonest < 0 || closure->delay < delayedClosures[soonest]->delay)
                soonest = i;
        }
        if (soonest < 0)
            break;
        VyScriptClosure* closure = delayedClosures[soonest];
        if (!closure) {
            delayedClosures.removeAtFast(soonest);
            continue;
        }
        delayedClosures.remove(closure);
        std::vector<const VyScriptCommand*> chain;
        if (auto found = lineage.find(closure); found != lineage.end()) {
            chain = std::move(found->second);
            lineage.erase(found);
        }
        chain.push_back(closure->command);
        const std::unordered_set<const VyScriptClosure*> before(delayedClosures.begin(), delayedClosures.end());
        closure->run();
        delete closure;
        for (const VyScriptClosure* made : delayedClosures) {
            if (!made || before.count(made))
                continue;
            if (std::find(chain.begin(), chain.end(), made->command) != chain.end())
                held.insert(made);
            else
                lineage[made] = chain;
        }
    }
}

bool VyScriptContext::isBusy() const {
    for (const VyScriptClosure* closure : delayedClosures) {
        if (closure && !closure->nonBlocking)
            return true;
    }
    if (!waitingClosures.isEmpty())
        return true;
    for (const VyScriptSignal* signal : signals) {
        if (signal && signal->waitedOn)
            return true;
    }
    for (const VyScriptTask* task : tasks) {
        if (!task)
            continue;
        if (!task->pendingClosures.isEmpty())
            return true;
        for (const VyScriptTask* sub : task->subTasks) {
            if (sub && !sub->pendingClosures.isEmpty())
                return true;
        }
    }
    return false;
}
