// The OpenGL pixel shader: an ARB fragment program loaded from its text, or a GLSL program
// compiled from a fragment source and the "default_vertex.vsh" beside it. The window binds it
// (KGLWindow::setPixelShader). Nothing is loaded, compiled or freed when the window has no
// shader support.
#pragma once

#include <cstddef>

#include "platform/graphics/KPixelShader.h"

class KPixelShaderGL : public KPixelShader {
public:
    KPixelShaderGL();
    ~KPixelShaderGL() override;

    // The file's text as an ARB fragment program.
    bool loadCompiled(const char* fileName) override;  // 1
    // The fragment source and the vertex source "default_vertex.vsh" of the same folder as
    // one GLSL program; failures are printed to the standard error stream.
    bool compileFromFile(const char* fileName) override;  // 2
    void free() override;                                 // 3
    // A local parameter of the fragment program.
    virtual void setLocalParameter(int index, float x, float y, float z, float w);  // 4
    // A vec4 uniform / an integer uniform (a sampler's texture unit) of the GLSL program.
    virtual void setUniform4(const char* name, float x, float y, float z, float w);  // 5
    virtual void setUniformInt(const char* name, int value);                         // 6
    // A text file read whole through the resource layer into a new[] buffer ending in 0.
    virtual bool readShaderText(const char* fileName, char** text);  // 7
    // The fragment file's folder (up to and including its last '/') and
    // "default_vertex.vsh", cut to pathSize - 1 characters.
    virtual void vertexShaderPathFor(char* path, std::size_t pathSize, const char* fragmentFileName);  // 8
    virtual int getUniformLocation(const char* name);                                                  // 9

    int getProgram() const { return program; }
    bool isFragmentProgram() const { return fragmentProgram; }
    static KObjectList& shaderList();

private:
    void deleteProgram();
    template <typename Set>
    void setUniform(const char* name, Set set);

    int program = -1;
    bool fragmentProgram = false;  // an ARB fragment program rather than a GLSL program
};
