#pragma once
// The GL ES headers of the platform (ES 3 entry points; ES 2 extension names).
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
