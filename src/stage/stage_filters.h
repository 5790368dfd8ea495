// The colour filter commands: they choose the ColorFilter of every later picture load of the stage
// commands; pictures already on the screen keep theirs.
#pragma once

namespace velmora {

void OpFilterNone();      // 95: no filter
void OpFilterGray();      // 96
void OpFilterSepia();     // 97
void OpFilterNegative();  // 98

}  // namespace velmora
