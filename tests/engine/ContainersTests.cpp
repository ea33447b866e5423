#include <gtest/gtest.h>

#include "engine/containers.h"

TEST(EngineList, Placeholder) {
    EngineList* l = listNew();
    listAppend(l, listWordFromInt(3));
    EXPECT_EQ(listWordToInt(listFirst(l)), 3);
    listFree(l);
}
