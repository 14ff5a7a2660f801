// An element's pixel shader: a ".shader" description names the pixel program of each renderer
// and lists the constants the program is fed, and the element binds the shader around its
// drawing.
//
// The description is read line by line, each split at "=" into a key and a value, blanks
// belonging to them (so "pshader=water.psh", never "pshader = water.psh"):
//   pshader=FILE       the program for Direct3D 9 (renderer kinds 0 and 3), in the HLSL subset
//                      of the Direct3D 9 stand-in's translator; constants go by register
//   pshader_gl=FILE    the GLSL program for OpenGL (kind 1); constants go by name as vec4
//                      uniforms, and its sampler "texture" is bound to texture unit 0
//   vshader=, vshader_gl=   vertex programs: read, never loaded
//   param TYPE NAME =V1,V2,...   a constant, in register order 0, 1, 2, ... of the file:
//     float (one value), float2 (two), float4 (four), time (its speed, 1 by default; the
//     value grows by speed x seconds), random (min, max; a new value at every draw),
//     pointer (the content's pointer position). Values are numbers separated by "," (a
//     missing one reads -1); a line of any other type adds nothing and takes no register.
#pragma once

#include <string>
#include <vector>

class ESceneElement;
class KPixelShader;
class VyShader;

// The program names of the two renderers.
struct VyShaderDescription {
    struct Programs {
        std::string pixel;
        std::string vertex;
    };
    VyShader* shader = nullptr;
    Programs direct3D9;
    Programs openGL;
};

class VyShaderParam {
public:
    virtual ~VyShaderParam() = default;
    // Moves the value on by the seconds passed (the kinds that change by themselves).
    virtual void update(float seconds) = 0;
    // Sends the value to the bound program: by register (Direct3D 9) or by name (OpenGL).
    virtual void apply() = 0;

    int registerIndex = 0;
    std::string name;
    VyShader* shader = nullptr;

protected:
    void send(float x, float y, float z, float w);
};

class VyShaderParamFloat : public VyShaderParam {
public:
    void update(float) override {}
    void apply() override { send(value, 0, 0, 0); }
    float value = 0.0f;
};

class VyShaderParamTime : public VyShaderParamFloat {
public:
    void update(float seconds) override { value += speed * seconds; }
    float speed = 1.0f;
};

class VyShaderParamFloat2 : public VyShaderParam {
public:
    void update(float) override {}
    void apply() override { send(x, y, 0, 0); }
    float x = 0.0f, y = 0.0f;
};

// x: min, y: max.
class VyShaderParamRandom : public VyShaderParamFloat2 {
public:
    void apply() override;
};

class VyShaderParamPointer : public VyShaderParamFloat2 {
public:
    void update(float seconds) override;
};

class VyShaderParamFloat4 : public VyShaderParam {
public:
    void update(float) override {}
    void apply() override { send(values[0], values[1], values[2], values[3]); }
    float values[4] = {};
};

// Binds the OpenGL program's sampler of the parameter's name to texture unit 0.
class VyShaderParamGLTexture : public VyShaderParam {
public:
    void update(float) override {}
    void apply() override;
};

class VyShader {
public:
    VyShader() = default;
    virtual ~VyShader();
    VyShader(const VyShader&) = delete;
    VyShader& operator=(const VyShader&) = delete;

    // Reads the description at the path (relative to the data folder) for the element and
    // compiles the program of the current renderer kind. False, with "Cannot parse shader"
    // and the path logged, when the description names no program for the renderer; false
    // with the compiler's messages when the program does not compile; false without a message
    // for a renderer kind other than 0, 1 and 3.
    virtual bool load(const char* path, ESceneElement* element);
    // Binds the program and sends every parameter (nothing while disabled).
    virtual void apply();
    // Unbinds it (nothing while disabled).
    virtual void unapply();
    // Moves every parameter on by the seconds.
    virtual void update(float seconds);
    virtual KPixelShader* getPixelShader() { return pixelShader; }
    virtual const VyShaderDescription* getDescription() const { return description; }

    // Reads the description (an unreadable file is an empty text); true when it names a
    // program for the current renderer. Public for the description fuzzer.
    bool parseDescription(const char* absolutePath);
    // The same from a text in memory.
    bool parseDescriptionText(const char* text);

    KPixelShader* pixelShader = nullptr;
    VyShaderDescription* description = nullptr;
    ESceneElement* element = nullptr;
    std::vector<VyShaderParam*> parameters;
    bool enabled = true;

private:
    void addParameterLine(const char* rest);
    const std::string& rendererProgram() const;
};
