/*
 * Keeps a table of named shader programs and turns its rows into linked GL programs on demand. A
 * request by name looks in the cache first; on a miss it finds the table row, loads both sources
 * with their includes expanded, compiles, binds attributes, links and stores the record. Folder,
 * default flag and cache are shared state without a lock, reached through accessor functions.
 * Holders share one record per name and pair each successful get with a release. Changing the
 * folder swaps new GL objects into the existing records, so pointers held elsewhere stay good
 * while attribute and uniform tables are replaced.
 */
#include "engine/shaders.h"

#include <cstring>
#include <map>
#include <memory>

#include "engine/gl_utils.h"
#include "engine/host_shim.h"

namespace {

// Shorthand for the attribute lists below. Order matters, because the position in the list becomes
// the bound index: with T, colorPointer is index 3 and colorPointer1 is 4, but with C colorPointer
// is index 2.
#define P "position", "texCoord"
#define P1 P, "texCoord1"
#define G P, "texCoord1", "texCoord2", "texCoord3"
#define T P, "texCoord1", "colorPointer", "colorPointer1"
#define C P, "colorPointer"

// Every program here has its sources in resources/assets/shaders. Two names of the dab
// program vocabulary have no row: a smudge program (the smudge brush blends its patch on a
// CPU copy of the layer and draws through no program) and a darkening dab program (dabs
// reach the stroke layer, which starts transparent, so a dab cannot darken what lies below
// it; the darken blend is the stroke layer's own "layersDarkenShader"). A preset naming
// either gets no program and its brush draws nothing.
const std::vector<ShaderProgramSpec> kPrograms = {
    {"colorShader", "color.vsh", "color.fsh", {"position"}},
    {"basicShader", "basic.vsh", "basic.fsh", {P}},
    {"maskShader", "mask.vsh", "mask.fsh", {P1}},
    {"basicPremultipliedAlphaOnlyShader", "basic.vsh", "basic-premultiplied-alpha-only.fsh", {P}},
    {"texturedPremultipliedAlphaOnlyShader", "textured.vsh", "textured-premultiplied-alpha-only.fsh", {T}},
    {"texturedAlphaOnlyShader", "textured.vsh", "textured-alpha-only.fsh", {T}},
    {"coloredPremultipliedAlphaOnlyShader", "colored.vsh", "colored-premultiplied-alpha-only.fsh", {C}},
    {"coloredAlphaOnlyShader", "colored.vsh", "colored-alpha-only.fsh", {C}},
    {"basicGrainShader", "basic-grain.vsh", "basic-grain.fsh", {G}},
    {"layersShader", "layers.vsh", "layers.fsh", {P}},
    {"layersEraserShader", "layers.vsh", "layers-eraser.fsh", {P}},
    {"layersAlphaShader", "layers-grain.vsh", "layers-alpha.fsh", {P}},
    {"layersMultiplyShader", "layers.vsh", "layers-multiply.fsh", {P}},
    {"layersAlphaMultiplyShader", "layers.vsh", "layers-alpha-multiply.fsh", {P}},
    {"layersScreenShader", "layers.vsh", "layers-screen.fsh", {P}},
    {"layersAlphaScreenShader", "layers.vsh", "layers-alpha-screen.fsh", {P}},
    {"layersLightenShader", "layers.vsh", "layers-lighten.fsh", {P}},
    {"layersAlphaLightenShader", "layers.vsh", "layers-alpha-lighten.fsh", {P}},
    {"layersDarkenShader", "layers.vsh", "layers-darken.fsh", {P}},
    {"layersAlphaDarkenShader", "layers.vsh", "layers-alpha-darken.fsh", {P}},
    {"layersGrainShader", "layers-grain.vsh", "layers-grain.fsh", {G}},
    {"layersGrainAlphaShader", "layers-grain.vsh", "layers-grain-alpha.fsh", {G}},
    {"layersGrainMultiplyShader", "layers-grain.vsh", "layers-grain-multiply.fsh", {G}},
    {"layersGrainAlphaMultiplyShader", "layers-grain.vsh", "layers-grain-alpha-multiply.fsh", {G}},
    {"layersGrainScreenShader", "layers-grain.vsh", "layers-grain-screen.fsh", {G}},
    {"layersGrainAlphaScreenShader", "layers-grain.vsh", "layers-grain-alpha-screen.fsh", {G}},
    {"layersGrainLightenShader", "layers-grain.vsh", "layers-grain-lighten.fsh", {G}},
    {"layersGrainAlphaLightenShader", "layers-grain.vsh", "layers-grain-alpha-lighten.fsh", {G}},
    {"layersGrainDarkenShader", "layers-grain.vsh", "layers-grain-darken.fsh", {G}},
    {"layersGrainAlphaDarkenShader", "layers-grain.vsh", "layers-grain-alpha-darken.fsh", {G}},
    {"dualPremultipliedAlphaOnlyShader", "basic.vsh", "dual-premultiplied-alpha-only.fsh", {P}},
    {"dualPremultipliedAlphaShader", "dual.vsh", "dual-premultiplied-alpha.fsh", {P1}},
    {"horizontalGaussianBlurShader", "gauss-h.vsh", "gauss-h.fsh", {P}},
    {"verticalGaussianBlurShader", "gauss-v.vsh", "gauss-v.fsh", {P}},
    {"edgesShader", "edges.vsh", "edges.fsh", {P}},
    {"clipShader", "dual.vsh", "clip.fsh", {P1}},
    {"fillAnimationShader", "layers.vsh", "fillAnimation.fsh", {P}},
};

#undef P
#undef P1
#undef G
#undef T
#undef C

const char* kDefaultFolder = "shaders/";

// The folder is put directly in front of file names with no separator added, so it has to end in a
// slash: "shaders/" and "basic.vsh" give "shaders/basic.vsh".
std::string& folder() {
    static std::string f = kDefaultFolder;
    return f;
}
// Records whether the current folder came from a null argument. shaderSetFolder compares this flag
// as well as the text, so passing "shaders/" explicitly after null counts as a change and
// rebuilds.
bool& folderIsDefault() {
    static bool d = true;
    return d;
}

// The cache: name -> program. Exists only while it holds programs.
std::unique_ptr<std::map<std::string, ShaderProgram*>>& cache() {
    // Returned by reference so that shaderGet can create the map and shaderRelease can reset it. A
    // null pointer means that nothing is cached, and callers test it before use.
    static std::unique_ptr<std::map<std::string, ShaderProgram*>> c;
    return c;
}

// Stops files that include each other in a circle. The requested file is depth 0 and an include
// found at depth 8 is refused, so a file that includes itself is read nine times before the load
// fails.
constexpr int kMaxIncludeDepth = 8;

// Appends the file to out line by line and recurses at each include, so included text lands
// exactly where its line stood. On failure out may already hold part of the text; the caller has
// to discard it.
bool expandIncludes(const std::string& fileName, int depth, std::string& out) {
    AssetData asset = assetRead((folder() + fileName).c_str());
    if (!asset.bytes) return false;
    std::string text(reinterpret_cast<const char*>(asset.bytes), size_t(asset.length));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t first = line.find_first_not_of(" \t");
        // Spaces and tabs may precede the directive, but "#include" must be written in one piece;
        // a line with "# include" is copied through as ordinary source.
        if (first != std::string::npos && line.compare(first, 8, "#include") == 0) {
            size_t q1 = line.find('"', first + 8);
            // A missing opening quote carries npos over into q2, so the single check below covers
            // both quotes.
            size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
            if (q2 == std::string::npos || depth >= kMaxIncludeDepth) {
                engineLog(0, "SHADER", "Bad include in %s: %s\n", fileName.c_str(), line.c_str());
                return false;
            }
            if (!expandIncludes(line.substr(q1 + 1, q2 - q1 - 1), depth + 1, out)) {
                engineLog(0, "SHADER", "Missing include in %s: %s\n", fileName.c_str(), line.c_str());
                return false;
            }
        } else {
            // Each copied line ends in a newline even if the file did not, so the last line of an
            // included file cannot run into the line that follows the include.
            out += line;
            out += '\n';
        }
        pos = end + 1;
    }
    return true;
}

// Shaders and programs have separate GL query functions, and the flag selects the pair that fits
// the object.
std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports counts the terminating null, so 1 also means an empty log.
    if (length <= 1) return {};
    std::string log(size_t(length), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}

// Returns the shader object even when compilation fails. The error is logged here and build goes
// on, so that the failed link is the one place where a bad program is cleaned up and refused.
GLuint compile(GLenum type, const std::string& source, const char* fileName) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        engineLog(0, "SHADER", type == GL_VERTEX_SHADER ? "Failed to compile vertex shader\n"
                                                        : "Failed to compile fragment shader\n");
        engineLog(0, "SHADER", "%s: %s\n", fileName, infoLog(shader, false).c_str());
    }
    return shader;
}

// Builds the GL objects and tables of a program into `out`; false when it does not link.
bool build(const ShaderProgramSpec& spec, ShaderProgram& out) {
    std::string vertex = shaderLoadSource(spec.vertexFile);
    std::string fragment = shaderLoadSource(spec.fragmentFile);
    out.program = glCreateProgram();
    out.vertexShader = compile(GL_VERTEX_SHADER, vertex, spec.vertexFile);
    out.fragmentShader = compile(GL_FRAGMENT_SHADER, fragment, spec.fragmentFile);
    glAttachShader(out.program, out.vertexShader);
    glAttachShader(out.program, out.fragmentShader);
    out.attributes.clear();
    out.uniforms.clear();
    // Bindings take effect at the next link, so this loop has to run before glLinkProgram. The
    // next index is the number of names bound so far: "position", "texCoord", "texCoord1" become
    // 0, 1, 2.
    for (const char* a : spec.attributes) {
        if (shaderAttributeLocation(&out, a) >= 0) continue;  // a name bound before keeps its index
        GLint index = GLint(out.attributes.size());
        out.attributes.emplace_back(a, index);
        glBindAttribLocation(out.program, GLuint(index), a);
    }
    glLinkProgram(out.program);
    // Both shaders are still attached, so GL only marks them for deletion and frees them together
    // with the program. Deleting the program later is therefore enough, whether or not the link
    // succeeded.
    glDeleteShader(out.vertexShader);
    glDeleteShader(out.fragmentShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(out.program, GL_LINK_STATUS, &linked);
    if (!linked) {
        engineLog(0, "SHADER", "Failed to link program %s: %s\n", spec.name, infoLog(out.program, true).c_str());
        glDeleteProgram(out.program);
        out.program = out.vertexShader = out.fragmentShader = 0;
        out.attributes.clear();
        return false;
    }
    return true;
}

// Leaves the record's fields as they are; callers either delete the record or overwrite them. A
// record whose rebuild failed has program 0 and nothing to delete.
void deleteGLObjects(ShaderProgram& p) {
    if (!p.program) return;
    if (!engineGLAlive()) {
        engineLog(0, "SHADER", "Not initialized: prevent from deleting GL object.\n");
        return;
    }
    glDeleteProgram(p.program);  // the shaders went with glDeleteShader after linking
}

}  // namespace

const std::vector<ShaderProgramSpec>& shaderProgramTable() { return kPrograms; }

// The returned pointer refers into the constant table and stays valid while the program runs.
const ShaderProgramSpec* shaderProgramSpec(const char* name) {
    if (!name) return nullptr;
    for (const auto& spec : kPrograms)
        if (std::strcmp(spec.name, name) == 0) return &spec;
    return nullptr;
}

// Text gathered before a failed include is dropped, so a caller gets the complete source or an
// empty string.
std::string shaderLoadSource(const char* fileName) {
    std::string out;
    if (!fileName || !expandIncludes(fileName, 0, out)) return {};
    return out;
}

ShaderProgram* shaderGet(const char* name) {
    if (!name) return nullptr;
    if (auto& c = cache()) {
        auto it = c->find(name);
        if (it != c->end()) {
            it->second->refCount++;
            return it->second;
        }
    }
    const ShaderProgramSpec* spec = shaderProgramSpec(name);
    if (!spec) return nullptr;
    auto* program = new ShaderProgram;
    // A failed build has already deleted its GL objects, so only the record is left to free. As
    // nothing is cached, the next request for the name tries the build again.
    if (!build(*spec, *program)) {
        delete program;
        return nullptr;
    }
    program->name = name;
    program->refCount = 1;
    if (!cache()) cache() = std::make_unique<std::map<std::string, ShaderProgram*>>();
    (*cache())[name] = program;
    return program;
}

void shaderRelease(ShaderProgram* program) {
    if (!program) return;
    if (--program->refCount > 0) return;
    if (auto& c = cache()) {
        auto it = c->find(program->name);
        // The entry is removed only if it is this very record, so releasing some other record of
        // the same name leaves the cached one in place.
        if (it != c->end() && it->second == program) c->erase(it);
        if (c->empty()) c.reset();
    }
    deleteGLObjects(*program);
    delete program;
}

void shaderSetFolder(const char* newFolder) {
    bool newDefault = newFolder == nullptr;
    if (newDefault == folderIsDefault() && (newDefault || folder() == newFolder)) return;
    folderIsDefault() = newDefault;
    folder() = newDefault ? kDefaultFolder : newFolder;
    if (!cache()) return;
    // Works on the records in place: a new record at another address would leave holders with
    // dangling pointers. Names and reference counts are not touched.
    for (auto& [name, program] : *cache()) {
        deleteGLObjects(*program);
        ShaderProgram fresh;
        const ShaderProgramSpec* spec = shaderProgramSpec(name.c_str());
        if (!spec || !build(*spec, fresh)) {
            // Holders keep a valid record that draws nothing.
            program->program = program->vertexShader = program->fragmentShader = 0;
            program->attributes.clear();
            program->uniforms.clear();
            continue;
        }
        // ShaderProgram has no destructor that deletes GL objects, so copying the ids hands them
        // over and they outlive fresh.
        program->program = fresh.program;
        program->vertexShader = fresh.vertexShader;
        program->fragmentShader = fresh.fragmentShader;
        program->attributes = std::move(fresh.attributes);
        // Locations belong to one linked program. Clearing them makes shaderUniformLocation ask GL
        // again, including for names that were cached as -1.
        program->uniforms.clear();
    }
}

// The pointer belongs to the stored string, so it should not be kept across a call to
// shaderSetFolder that changes the folder.
const char* shaderFolder() { return folder().c_str(); }
int shaderCacheCount() { return cache() ? int(cache()->size()) : 0; }

// Answers from the record's own table without calling GL, which lets build use it before linking
// to detect repeated names.
GLint shaderAttributeLocation(const ShaderProgram* program, const char* name) {
    if (!program || !name) return -1;
    for (const auto& [n, index] : program->attributes)
        if (n == name) return index;
    return -1;
}

GLint shaderUniformLocation(ShaderProgram* program, const char* name) {
    if (!program || !name) return -1;
    auto it = program->uniforms.find(name);
    if (it != program->uniforms.end()) return it->second;
    // A record with no GL program gets -1 without a GL call. GL ignores uniform writes to location
    // -1, so callers need not treat it specially.
    GLint location = program->program ? glGetUniformLocation(program->program, name) : -1;
    program->uniforms.emplace(name, location);
    return location;
}

// Null, or a record whose rebuild failed, selects program 0, which unbinds the current program.
void shaderUse(const ShaderProgram* program) { glUseProgram(program ? program->program : 0); }
