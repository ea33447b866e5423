#pragma once
// The GL ES headers the engine is compiled against (ES 3 entry points, ES 2 extensions for
// the PVRTC format names).
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
