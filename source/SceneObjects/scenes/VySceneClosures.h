// What the scene does with the closures it runs or deletes when it is left, closed or unloaded.
#pragma once

class VyScene;
class VyScriptContext;
struct VyScriptClosure;

// Runs the closure once (its task current, its locals in place).
void runClosure(VyScriptClosure* closure);
// Takes the closure off its context's delayed and waiting lists (its destructor takes it off
// its scene's and its task's lists) and deletes it.
void deleteClosure(VyScriptClosure* closure);
// Runs every delayed closure of the context at once, soonest first; the list ends empty.
void flushDelayedClosures(VyScriptContext* context);
