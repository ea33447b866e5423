#pragma once
// Named GLSL programs, built on first use and shared with reference counts.
//
// A program is asked for by name; the cache builds it from a vertex and a fragment source
// read through the asset reader (folder "shaders/" by default), binds the attributes of its
// table row in order (indices 0, 1, 2, ...), links it and hands out the record. A program
// that fails to compile or link is logged with the GL info log and not cached: it is an
// unknown name for the caller.
//
// Sources may pull in a shared file with a line `#include "file"` (resolved in the same
// folder), so families of programs are one template with a few #defines each.
//
// Main thread with the GL context; the cache has no lock of its own.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gl.h"

struct ShaderProgram {
    std::string name;
    std::vector<std::pair<std::string, GLint>> attributes;  // name -> bound index, in order
    std::unordered_map<std::string, GLint> uniforms;        // cached locations, -1 included
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    int32_t refCount = 1;
};

struct ShaderProgramSpec {
    const char* name;
    const char* vertexFile;
    const char* fragmentFile;
    std::vector<const char*> attributes;  // binding order
};

// The engine's program vocabulary.
const std::vector<ShaderProgramSpec>& shaderProgramTable();
const ShaderProgramSpec* shaderProgramSpec(const char* name);

// A cached program with one more reference, or a newly built one with count 1; null for a
// name outside the table or a program that does not build.
ShaderProgram* shaderGet(const char* name);
// One reference less; at zero the program leaves the cache and its GL objects are deleted
// (only while the GL context is alive).
void shaderRelease(ShaderProgram* program);
// Sets the source folder (null means "shaders/"). A different folder rebuilds every cached
// program in place, so holders keep valid records and counts.
void shaderSetFolder(const char* folder);
const char* shaderFolder();
int shaderCacheCount();

// The index bound for an attribute, or -1 when the program binds no such name.
GLint shaderAttributeLocation(const ShaderProgram* program, const char* name);
// Asked of GL on first use and cached per program.
GLint shaderUniformLocation(ShaderProgram* program, const char* name);
void shaderUse(const ShaderProgram* program);

// The source text of a shader file after #include lines are expanded; empty when the file
// is missing. For tests and tools.
std::string shaderLoadSource(const char* fileName);
