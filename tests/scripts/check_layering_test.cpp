// scripts/check-layering: the repository holds its layers, and each kind of breach is caught.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/CommandRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Runs the layer script on three kinds of tree: the repository as it stands, a copy of its folders
// with two forbidden includes appended, and a small tree built afresh for each row of a table.
// Every run goes through checkLayeringOf, which hands the script a tree root. The verdict is an
// exit code, 0 when the layers hold and 1 on a breach, and each breach is looked for in the output
// as the file's path and a colon, then the breach between colons.
const std::string LAYERING_CHECKER = std::string(VY_SOURCE_DIR) + "/scripts/check-layering";

// The script is the repository's own whichever tree is checked, so the small trees work without a
// scripts folder. Both paths are quoted for the shell, and naming bash means the script needs no
// execute permission.
CommandResult checkLayeringOf(const std::string& tree) {
    return runCommand("bash " + shellQuoted(LAYERING_CHECKER) + " " + shellQuoted(tree));
}

}  // namespace

TEST(Layering, TheRepositoryHoldsItsLayers) {
    CommandResult result = checkLayeringOf(VY_SOURCE_DIR);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Layering, AForbiddenIncludeAddedToTheRealEngineIsCaught) {
    ScratchFolder scratch;
    for (const char* layer : {"compat", "platform", "source", "app", "scripts"})
        std::filesystem::copy(std::string(VY_SOURCE_DIR) + "/" + layer, scratch.at(layer),
                              std::filesystem::copy_options::recursive);
    // The untouched copy must pass before anything is added, otherwise the exit code 1 below would
    // prove nothing about the two includes. ASSERT ends the test here if it does not.
    ASSERT_EQ(checkLayeringOf(scratch.path()).exitCode, 0);

    // Append mode keeps the real file's contents. The stream is a temporary, so it is flushed and
    // closed at the end of the statement, before the script reads the tree.
    std::ofstream(scratch.at("source/core/engine/VyGame.cpp"), std::ios::app) << "#include <SDL2/SDL.h>\n";
    // A scene file reaching up into the content manager.
    std::ofstream(scratch.at("source/SceneObjects/scenes/VyScene.h"), std::ios::app)
        << "#include \"source/game/VyContent.h\"\n";
    CommandResult result = checkLayeringOf(scratch.path());
    EXPECT_EQ(result.exitCode, 1);
    // The path and the breach are searched for separately because the line number between them
    // depends on how long the real file is. Both breaches must come out of one run, so the script
    // may not stop at the first.
    EXPECT_NE(result.output.find("source/core/engine/VyGame.cpp:"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(": SDL include: #include <SDL2/SDL.h>"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("source/SceneObjects/scenes/VyScene.h:"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(": layer order (source/SceneObjects/ may not include source/game/): "
                                 "#include \"source/game/VyContent.h\""),
              std::string::npos)
        << result.output;
}

TEST(Layering, EachRuleOnASmallTree) {
    struct Case {
        const char* file;
        const char* code;
        // When set, the exact text between the colons of the script's message, including any
        // bracketed detail.
        const char* breach;  // nullptr: the tree holds
    };
    // Each row is one file added to an otherwise clean tree. The headers named in the layer order
    // rows are never created, so those verdicts have to come from the include path alone. Front.h
    // reaches SDL only by way of Back.h, which makes its rows the test that includes are followed
    // through more than one header. The row under source/elsewhere has no include at all: lying
    // outside the known layers is the breach.
    const Case cases[] = {
        // The engine (source/, app/): no SDL, no OpenGL, no compat internals.
        {"source/core/base/A.cpp", "#include <SDL2/SDL.h>\n", "SDL include"},
        {"source/core/base/A.cpp", "#include <SDL.h>\n", "SDL include"},
        {"source/core/base/A.h", "#include \"SDL_events.h\"\n", "SDL include"},
        {"app/main.cpp", "#include <GL/gl.h>\n", "OpenGL include"},
        {"source/core/base/A.cpp", "void f() { SDL_PumpEvents(); }\n", "SDL name"},
        {"source/core/base/A.cpp", "void f() { glFinish(); }\n", "OpenGL name"},
        {"source/core/base/A.cpp", "GLuint name = 0;\n", "OpenGL name"},
        {"source/core/base/A.cpp", "bool b = compat::takeActivationRequest();\n", "compat internals"},
        // A compat header that includes OpenGL, directly or through another compat header.
        {"source/core/base/A.cpp", "#include \"compat/d3d9/Back.h\"\n", "OpenGL include (a compat back-end header)"},
        {"source/core/base/A.cpp", "#include \"compat/d3d9/Front.h\"\n", "SDL include (a compat back-end header)"},
        // The Windows-named interface of the stand-ins is the engine's to call.
        {"source/core/base/A.cpp", "#include \"compat/win32/Api.h\"\nvoid f() { Sleep(0); }\n", nullptr},
        // Comments and strings are not code.
        {"source/core/base/A.cpp",
         "// SDL_VIDEODRIVER, glFinish() and compat::x\nconst char* v = \"SDL_AUDIODRIVER\";\n", nullptr},
        // The platform layer: SDL only in the renderer back ends, OpenGL only in the OpenGL twin.
        {"platform/window/W.cpp", "#include <SDL2/SDL.h>\n", "SDL include"},
        {"platform/sound/S.cpp", "int n = SDL_GetNumAudioDevices(0);\n", "SDL name"},
        {"platform/window/W.cpp", "#include \"compat/d3d9/Front.h\"\n", "SDL include (a compat back-end header)"},
        {"platform/system/S.cpp", "bool b = compat::takeActivationRequest();\n", nullptr},
        {"platform/graphics/d3d9/G.cpp", "#include <SDL2/SDL.h>\n", nullptr},
        {"platform/graphics/d3d9/G.cpp", "#include <GL/gl.h>\n", "OpenGL include"},
        {"platform/graphics/opengl/G.cpp", "#include <GL/gl.h>\n#include <SDL2/SDL.h>\nvoid f() { glFinish(); }\n",
         nullptr},
        // The order of scripts/layers: down is allowed, up is not, siblings see nothing of one another.
        {"source/SceneObjects/scenes/S.cpp", "#include \"source/script/VyScriptContext.h\"\n", nullptr},
        {"source/script/P.cpp", "#include \"source/SceneObjects/scenes/VyScene.h\"\n",
         "layer order (source/script/ may not include source/SceneObjects/)"},
        {"platform/window/W.cpp", "#include \"source/core/base/EArray.h\"\n",
         "layer order (platform/ may not include source/core/base/)"},
        {"source/core/base/A.cpp", "#include \"source/core/services/VyTexture.h\"\n",
         "layer order (source/core/base/ may not include source/core/services/)"},
        {"source/game/hud/H.cpp", "#include \"source/game/inventory/VyInventoryItem.h\"\n", nullptr},
        {"source/game/inventory/I.cpp", "#include \"source/game/hud/VyHud.h\"\n",
         "layer order (source/game/inventory/ may not include source/game/hud/)"},
        {"source/minigames/mahjong/M.cpp", "#include \"source/minigames/mahjong/Board.h\"\n", nullptr},
        {"source/minigames/mahjong/M.cpp", "#include \"source/minigames/untangle/U.h\"\n",
         "layer order (source/minigames/mahjong/ may not include source/minigames/untangle/)"},
        {"source/elsewhere/E.cpp", "int e = 0;\n", "no layer"},
        // The engine draws through the platform layer, never through the renderer stand-ins.
        {"source/SceneObjects/scenes/S.cpp", "#include \"compat/d3d9/Api.h\"\n", "renderer stand-in"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that every row starts from a new tree and no earlier row's
        // file can add a breach to it.
        ScratchFolder tree;
        for (const char* folder :
             {"compat/d3d9", "compat/win32", "platform/window", "platform/sound", "platform/system",
              "platform/graphics/d3d9", "platform/graphics/opengl", "source/core/base", "app"})
            tree.makeFolder(folder);
        // Back.h names SDL first and OpenGL second, and the rows that include it expect either
        // one, depending on which is forbidden to them. These headers are present in the rows
        // expected to pass too, so compat/d3d9 itself must be allowed both libraries.
        tree.writeFile("compat/d3d9/Back.h", "#pragma once\n#include <SDL2/SDL.h>\n#include <GL/gl.h>\n");
        tree.writeFile("compat/d3d9/Front.h", "#pragma once\n#include \"compat/d3d9/Back.h\"\n");
        tree.writeFile("compat/win32/Api.h", "#pragma once\nvoid Sleep(unsigned milliseconds);\n");
        tree.writeFile("source/core/base/Clean.cpp", "int clean = 0;\n");
        // The row's folder may be new, such as source/script, or already made above, such as
        // source/core/base. It has to exist before the file is written.
        tree.makeFolder(std::filesystem::path(c.file).parent_path().string());
        tree.writeFile(c.file, c.code);

        CommandResult result = checkLayeringOf(tree.path());
        if (!c.breach) {
            EXPECT_EQ(result.exitCode, 0) << c.file << ": " << c.code << result.output;
            continue;
        }
        // Exactly 1, not just any failure: a shell that cannot find the script exits with 127,
        // which must not count as a caught breach.
        EXPECT_EQ(result.exitCode, 1) << c.file << ": " << c.code << result.output;
        EXPECT_NE(result.output.find(std::string(c.file) + ":"), std::string::npos) << result.output;
        // The closing colon tells similar breaches apart. For platform/window/W.cpp including SDL
        // directly, ": SDL include: " is sought, and a message reading "SDL include (a compat
        // back-end header)" would not match it.
        EXPECT_NE(result.output.find(std::string(": ") + c.breach + ": "), std::string::npos)
            << c.file << ": " << c.code << result.output;
    }
}
