// Element shaders (see VyShader.h).
#include "source/SceneObjects/elements/VyShader.h"

#include <cstring>

#include "platform/game/KGame.h"
#include "platform/game/KRandom.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "platform/graphics/KPixelShader.h"
#include "platform/graphics/opengl/KGLWindow.h"
#include "platform/graphics/opengl/KPixelShaderGL.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTokenReader.h"
#include "source/core/services/VyFileData.h"

namespace {

bool isOpenGL() {
    return getRendererKind() == 1;
}

KWindow* gameWindow() {
    KGame* game = KGame::getGameBase();
    return game ? game->getWindow() : nullptr;
}

}  // namespace

// ---- Parameters ----------------------------------------------------------------------------

void VyShaderParam::send(float x, float y, float z, float w) {
    // Both paths write to what is bound at the moment, so the shader must be bound before its
    // parameters are sent. OpenGL goes by the name and ignores the register; the other renderers
    // do the reverse.
    if (isOpenGL()) {
        if (KPixelShaderGL* program = KGLWindow::get().currentShader)
            program->setUniform4(name.c_str(), x, y, z, w);
        return;
    }
    if (KWindow* window = gameWindow())
        window->setPixelShaderConstant(registerIndex, x, y, z, w);
}

void VyShaderParamRandom::apply() {
    // The factor is 1 / 2^32 and brings a 32-bit random number into the range 0 to 1. With x = 2
    // and y = 6 a unit of 0.25 sends 3. The result is not stored, so the bounds stay intact for
    // the next draw.
    const float unit = float(double(nextRandom()) * (1.0 / 4294967296.0));
    send(unit * (y - x) + x, 0, 0, 0);
}

// While the element is not attached to a scene with content, the last pointer position is kept.
void VyShaderParamPointer::update(float) {
    const ESceneElement* e = shader ? shader->element : nullptr;
    const VySceneManager* content = e && e->scene ? e->scene->content : nullptr;
    if (!content)
        return;
    x = content->interaction.pointerX;
    y = content->interaction.pointerY;
}

void VyShaderParamGLTexture::apply() {
    if (!isOpenGL())
        return;
    // A sampler takes its texture unit as an integer uniform, so it cannot go through send, which
    // passes four floats.
    if (KPixelShaderGL* program = KGLWindow::get().currentShader)
        program->setUniformInt(name.c_str(), 0);
}

// ---- The shader ----------------------------------------------------------------------------

VyShader::~VyShader() {
    // The shader owns its program, description and parameters; the element is only referred to.
    delete pixelShader;
    delete description;
    for (VyShaderParam* parameter : parameters)
        delete parameter;
}

// Needs a parsed description: the pointer is null until parseDescriptionText has run.
const std::string& VyShader::rendererProgram() const {
    return isOpenGL() ? description->openGL.pixel : description->direct3D9.pixel;
}

bool VyShader::load(const char* path, ESceneElement* owner) {
    element = owner;
    const int kind = getRendererKind();
    if (kind != 0 && kind != 1 && kind != 3)
        return false;
    // Loading again replaces the program, so the old one is deleted before the pointer is
    // overwritten.
    delete pixelShader;
    pixelShader = createPixelShader();
    if (!pixelShader)
        return false;
    char absolute[260];
    makeDataPath(path ? path : "", absolute);
    if (!parseDescription(absolute)) {
        logMessage("Cannot parse shader");
        logMessage("%s", absolute);
        return false;
    }
    // The program name was filled in by the parse above, which has already made sure that it is
    // not empty.
    return pixelShader->compileFromFile(rendererProgram().c_str());
}

bool VyShader::parseDescription(const char* absolutePath) {
    VyFileData file;
    const bool read = absolutePath && file.load(absolutePath);
    const bool result = parseDescriptionText(read ? reinterpret_cast<const char*>(file.data) : "");
    // The text can go now, because the parser keeps only its own strings and numbers.
    file.release();
    return result;
}

bool VyShader::parseDescriptionText(const char* text) {
    delete description;
    description = new VyShaderDescription;
    description->shader = this;
    VyTextLineReader lines;
    lines.setText(text ? text : "");
    VyTokenReader tokens(nullptr, '=');
    while (lines.readLine()) {
        const char* line = lines.line();
        tokens.setLine(line);
        std::string key, value;
        if (tokens.next())
            key = tokens.token();
        if (tokens.next())
            value = tokens.token();
        // A parameter line has its own "=", so its key is something like "param float speed ".
        // That matches none of the names here, and the last branch then tests the whole line
        // instead.
        if (key == "pshader")
            description->direct3D9.pixel = value;
        else if (key == "pshader_gl")
            description->openGL.pixel = value;
        else if (key == "vshader")
            description->direct3D9.vertex = value;
        else if (key == "vshader_gl")
            description->openGL.vertex = value;
        else if (std::strlen(line) >= 6 && std::strncmp(line, "param ", 6) == 0)
            addParameterLine(line + 6);
    }
    // Added after the file's own parameters, because registers are numbered by list position; in
    // front it would move each of them up by one.
    if (isOpenGL()) {
        auto* texture = new VyShaderParamGLTexture;
        texture->name = "texture";
        texture->registerIndex = 0;
        texture->shader = this;
        parameters.push_back(texture);
    }
    return !rendererProgram().empty();
}

void VyShader::addParameterLine(const char* rest) {
    // For "float2 wave =0.5,2" the words give the type and the name, and the blank before "=" is
    // what ends the name. The same text is then split again at "=" to reach "0.5,2".
    VyTokenReader words(rest, ' ');
    std::string type, name;
    if (words.next())
        type = words.token();
    if (words.next())
        name = words.token();
    // The values: the text after the first "=" (up to a second one), split at ",".
    VyTokenReader halves(rest, '=');
    std::string valuesText;
    if (halves.next() && halves.next())
        valuesText = halves.token();
    float values[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    int given = 0;
    VyTokenReader numbers(valuesText.c_str(), ',');
    while (given < 4 && numbers.next())
        values[given++] = textToFloat(numbers.token());

    VyShaderParam* parameter = nullptr;
    if (type == "float") {
        auto* p = new VyShaderParamFloat;
        p->value = values[0];
        parameter = p;
    } else if (type == "float2") {
        auto* p = new VyShaderParamFloat2;
        p->x = values[0];
        p->y = values[1];
        parameter = p;
    } else if (type == "float4") {
        auto* p = new VyShaderParamFloat4;
        std::memcpy(p->values, values, sizeof values);
        parameter = p;
    } else if (type == "pointer") {
        parameter = new VyShaderParamPointer;
    } else if (type == "random") {
        auto* p = new VyShaderParamRandom;
        p->x = values[0];
        p->y = values[1];
        parameter = p;
    } else if (type == "time") {
        auto* p = new VyShaderParamTime;
        // The count tells a missing speed from a written -1, since both leave -1 in the array.
        p->speed = given > 0 ? values[0] : 1.0f;
        p->value = 0.0f;
        parameter = p;
    }
    // Returning before the numbering is what keeps an unknown type from using up a register.
    if (!parameter)
        return;
    parameter->registerIndex = static_cast<int>(parameters.size());
    parameter->name = name;
    parameter->shader = this;
    parameters.push_back(parameter);
}

void VyShader::apply() {
    if (!enabled)
        return;
    if (isOpenGL()) {
        KGLWindow::get().setPixelShader(static_cast<KPixelShaderGL*>(pixelShader));
    } else if (KWindow* window = gameWindow()) {
        window->setPixelShader(pixelShader);
    }
    // Comes after the binding, since the parameters go to the bound program.
    for (VyShaderParam* parameter : parameters)
        parameter->apply();
}

// The enabled flag must not change between apply and unapply, or the program stays bound for later
// drawing.
void VyShader::unapply() {
    if (!enabled)
        return;
    if (isOpenGL()) {
        KGLWindow::get().setPixelShader(nullptr);
    } else if (KWindow* window = gameWindow()) {
        window->setPixelShader(nullptr);
    }
}

// Runs while disabled as well, so a time parameter does not stand still in the meantime.
void VyShader::update(float seconds) {
    for (VyShaderParam* parameter : parameters)
        parameter->update(seconds);
}
