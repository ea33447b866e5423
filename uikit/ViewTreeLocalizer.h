#pragma once
// Replaces the localisation keys that layouts put in labels, button titles, text fields and
// text views by their texts from the string tables, children before their parent. Labels,
// button titles and text fields also shrink their font to fit the width. A key without a
// translation stays as it is. View animations are on afterwards, whatever they were before.
//
// Main thread only.
#include "platform/ui/View.h"

void localizeViewTree(ui::View& view);
