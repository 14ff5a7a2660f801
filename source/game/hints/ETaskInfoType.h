// The kind of scene a task-state record leads to, by which the hints order and search the
// records of a scene.
#pragma once

struct ETaskInfo;

// 1: the record leads to no scene; 2: to a sub-scene (a scene with a parent, such as a zoom
// zone or a hidden-object scene); 3: to another location (a scene without parent).
int getTaskType(const ETaskInfo& record);
