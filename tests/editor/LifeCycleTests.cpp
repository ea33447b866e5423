#include "tests/editor/EditorFixture.h"
