// The script interpreter against Lua 5.4 on the same workloads, in one process and one run: a
// loop of 1,000,000 iterations (arithmetic on two variables, an array element write and a small
// function call); a loop of 1,000,000 iterations that reads and writes properties of an element
// and of the scene ("$button.x", "#scene.z" beside a custom property of each); logic ticks of
// 500 tasks whose click handlers each test a variable and set another; and the load of those
// 500 tasks (parsed, bound and initialised, against Lua compiling and running the same). Each
// workload runs several times; the best time counts. Prints the times and the ratio script / Lua
// for each workload.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/support/BestTime.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/VyScriptContext.h"

namespace {

constexpr int LOOP_ITERATIONS = 1000000;
constexpr int TASK_COUNT = 500;
constexpr int TICKS = 1000;
constexpr int REPEATS = 5;

// One scene of a content with its script, linked and initialised.
class ScriptWorld {
public:
    explicit ScriptWorld(const std::string& script) {
        m_previous = setStringTable(&m_table);
        m_table.addBuiltInNames();
        registerScriptCommands();
        m_scene = std::make_unique<VyScene>(&m_content);
        m_scene->localName = internString("bench");
        m_scene->fullName = m_scene->localName;
        m_scene->folder = internString("data/bench");
        m_content.scenes.append(m_scene.get());
        m_content.rootScene = m_scene.get();
        m_button.init(m_scene.get(), internString("button"));
        m_scene->elements.append(&m_button);
        VyScriptVariable* buttonVariable = context()->findOrCreateVariable("$button");
        buttonVariable->saved = 0;
        buttonVariable->value->setPointer(vtElement, &m_button);
        context()->parseText(script.c_str(), &context()->topLevelBlock, "bench", false);
        context()->link();
        context()->runInitBlocks();
    }
    ~ScriptWorld() {
        m_content.currentTask = nullptr;
        m_content.scenes.remove(m_scene.get());
        m_scene.reset();
        setStringTable(m_previous);
    }

    VyScriptContext* context() { return m_scene->scriptContext; }
    VyContent* content() { return &m_content; }
    ESceneElement* button() { return &m_button; }
    float number(const char* name) {
        VyScriptVariable* variable = context()->findVariable(findInternedString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    }
    // One logic tick of the scripts with the button clicked.
    void tick() {
        m_content.busy = m_content.activityCount > 0;
        m_content.activityCount = 0;
        m_content.completedTaskCount = 0;
        m_content.interaction.clickedElement = &m_button;
        VyScriptContext* script = context();
        script->tickDelayedClosures();
        script->tickSignals();
        script->tickWaitingClosures();
        script->run();
        script->clearFiredSignals();
        m_content.interaction.clickedElement = nullptr;
    }

private:
    VyStringTable m_table;
    VyStringTable* m_previous = nullptr;
    VyContent m_content;
    std::unique_ptr<VyScene> m_scene;
    ESceneElement m_button;
};

const char* scriptLoop =
    "fun small %x {\n add #acc %x\n}\n"
    "fun bench_loop {\n set #a 0\n set #b 0\n set #acc 0\n"
    " for #i 1 1000000 1 {\n  add #a 1\n  sub #b 1\n  set #arr[5] #a\n  call small #b\n }\n}\n";

// Built-in and custom properties of an element and of the scene, read and written.
const char* scriptProperties =
    "fun bench_properties {\n set #n 0\n set $button.x 0\n set $button.count 0\n"
    " for #i 1 1000000 1 {\n  set #x $button.x\n  add #x 1\n  set $button.x #x\n"
    "  add $button.count 1\n  set #z #scene.z\n  add #scene.hits 1\n }\n}\n";

const char* luaProperties =
    "button = { x = 0, count = 0 }\n"
    "scene = { z = 0, hits = 0 }\n"
    "function bench_properties()\n"
    "  button.x = 0\n"
    "  button.count = 0\n"
    "  for i = 1, 1000000 do\n"
    "    local x = button.x\n"
    "    x = x + 1\n"
    "    button.x = x\n"
    "    button.count = button.count + 1\n"
    "    local z = scene.z\n"
    "    scene.hits = scene.hits + 1\n"
    "  end\n"
    "  return button.x\n"
    "end\n";

const char* luaLoop =
    "function bench_loop()\n"
    "  local a, b, acc = 0, 0, 0\n"
    "  local arr = {}\n"
    "  local function small(x) acc = acc + x end\n"
    "  for i = 1, 1000000 do\n"
    "    a = a + 1\n"
    "    b = b - 1\n"
    "    arr[5] = a\n"
    "    small(b)\n"
    "  end\n"
    "  return a\n"
    "end\n";

// 500 actions on the clicked button; half of the flags are set.
std::string scriptTasks() {
    std::string text;
    for (int i = 0; i < TASK_COUNT; i++) {
        char declaration[512];
        std::snprintf(declaration, sizeof(declaration),
                      "action act%d $button {\n init {\n  enable\n  set #flag%dx %d\n }\n on_click {\n"
                      "  if #flag%dx == 1 {\n   set #out%dx 1\n  }\n }\n}\n",
                      i, i, i % 2, i, i);
        text += declaration;
    }
    return text;
}

// The same in Lua: each task has a state, an element and a handler closure over its own two
// variables; a tick runs the handler of every enabled task whose element was clicked, with the
// same running and settling of the state.
const char* luaTasks =
    "tasks = {}\n"
    "for i = 1, 500 do\n"
    "  local vars = { flag = (i - 1) % 2, out = 0 }\n"
    "  tasks[i] = { state = 2, element = 'button', vars = vars,\n"
    "    handler = function() if vars.flag == 1 then vars.out = 1 end end }\n"
    "end\n"
    "function tick(clicked)\n"
    "  for i = 1, #tasks do\n"
    "    local t = tasks[i]\n"
    "    if t.state == 2 and t.element == clicked then\n"
    "      t.state = 3\n"
    "      t.handler()\n"
    "      if t.state == 3 then t.state = 2 end\n"
    "    end\n"
    "  end\n"
    "end\n"
    "function bench_ticks(n)\n"
    "  for k = 1, n do tick('button') end\n"
    "  return tasks[2].vars.out\n"
    "end\n";

lua_State* newLua(const char* code) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, code) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(lua, -1));
        return nullptr;
    }
    return lua;
}

double callLua(lua_State* lua, const char* function, int argument) {
    lua_getglobal(lua, function);
    lua_pushinteger(lua, argument);
    if (lua_pcall(lua, 1, 1, 0) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(lua, -1));
        return -1;
    }
    double result = lua_tonumber(lua, -1);
    lua_pop(lua, 1);
    return result;
}

void report(const char* name, double script, double lua) {
    std::printf("%-36s script %9.3f ms   lua %9.3f ms   ratio %5.2f\n", name, script * 1000.0, lua * 1000.0,
                script / lua);
}

}  // namespace

int main() {
    // The loop.
    double scriptLoopTime = 0.0;
    {
        ScriptWorld world(scriptLoop);
        VyScriptFunction* loop = world.context()->findOrCreateFunction(internString("bench_loop"));
        scriptLoopTime = bench::bestSeconds(REPEATS, [&] { loop->call(true, nullptr); });
        if (world.number("#a") != static_cast<float>(LOOP_ITERATIONS) || world.number("#acc") >= 0.0f) {
            std::fprintf(stderr, "script loop gave a wrong result (%g, %g)\n", world.number("#a"),
                         world.number("#acc"));
            return 1;
        }
    }
    lua_State* lua = newLua(luaLoop);
    if (!lua)
        return 1;
    double luaLoopTime = bench::bestSeconds(REPEATS, [&] { callLua(lua, "bench_loop", 0); });
    lua_close(lua);

    // Element and scene properties.
    double scriptPropertyTime = 0.0;
    {
        ScriptWorld world(scriptProperties);
        VyScriptFunction* loop = world.context()->findOrCreateFunction(internString("bench_properties"));
        scriptPropertyTime = bench::bestSeconds(REPEATS, [&] { loop->call(true, nullptr); });
        EValue* x = world.button()->getProperty(internString("x"));
        if (!x || x->type != vtNumber || x->payload.number != static_cast<float>(LOOP_ITERATIONS)) {
            std::fprintf(stderr, "script properties gave a wrong result\n");
            return 1;
        }
    }
    lua = newLua(luaProperties);
    if (!lua)
        return 1;
    double luaPropertyTime = bench::bestSeconds(REPEATS, [&] { callLua(lua, "bench_properties", 0); });
    lua_close(lua);

    // The task ticks.
    double scriptTaskTime = 0.0;
    {
        ScriptWorld world(scriptTasks());
        scriptTaskTime = bench::bestSeconds(REPEATS, [&] {
            for (int i = 0; i < TICKS; i++)
                world.tick();
        });
        if (world.number("#out1x") != 1.0f || world.number("#out0x") >= 0.0f) {
            std::fprintf(stderr, "script tasks gave a wrong result\n");
            return 1;
        }
    }
    lua = newLua(luaTasks);
    if (!lua)
        return 1;
    double luaTaskTime = bench::bestSeconds(REPEATS, [&] { callLua(lua, "bench_ticks", TICKS); });
    lua_close(lua);

    // Loading the tasks: a new scene whose script is parsed, bound and initialised, against a
    // new Lua state that compiles and runs the same.
    const std::string tasksText = scriptTasks();
    double scriptLoadTime = bench::bestSeconds(REPEATS, [&] { ScriptWorld world(tasksText); });
    double luaLoadTime = bench::bestSeconds(REPEATS, [&] {
        if (lua_State* loaded = newLua(luaTasks))
            lua_close(loaded);
    });

    std::printf("best of %d runs\n", REPEATS);
    report("loop of 1,000,000 iterations", scriptLoopTime, luaLoopTime);
    report("1,000,000 property reads and writes", scriptPropertyTime, luaPropertyTime);
    char name[64];
    std::snprintf(name, sizeof(name), "%d ticks of %d tasks", TICKS, TASK_COUNT);
    report(name, scriptTaskTime, luaTaskTime);
    std::snprintf(name, sizeof(name), "load of %d tasks", TASK_COUNT);
    report(name, scriptLoadTime, luaLoadTime);
    return 0;
}
