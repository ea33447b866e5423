#pragma once
// The names of the engine's undo events. A name is the event's identity and its only
// parameter block: the event callbacks and the host's layer mirror parse it back. All
// numbers are decimal; a negative index prints as its unsigned 32-bit value.
//
//   "layer#%u#%u"                       layer index, re-snapshot flag
//   "paper"
//   "addLayer#%d#%d"                    width, height
//   "deleteLayer#%u"                    index
//   "duplicateLayer#%u"                 index duplicated (the copy goes to index + 1)
//   "mergeLayer#%u#%u"                  index merged, index merged into
//   "move#%u#%u"                        from, to
//   "hideLayer#%u#%u#%u"                index, hidden before, after
//   "setLayerCompositingMode#%u#%u#%u"  index, mode before, after
//   "setLayerOpacity#%u#%u#%u"          index, opacity bits before, after
//   "flipLayerH#%u", "flipLayerV#%u"    index
//   "group#%p"                          a closed group (written by the undo stack)

#include <cstdint>
#include <string>

// Layer indexes of the working layers in a "layer#" name.
inline constexpr uint32_t kUndoWetLayerIndex = 4294967294u;
inline constexpr uint32_t kUndoAlphaLayerIndex = 4294967295u;
// What an index that cannot be parsed reads as.
inline constexpr uint32_t kUndoUnparsedIndex = 4294967295u;

std::string undoNameLayer(uint32_t index, uint32_t reSnapshot);
std::string undoNamePaper();
std::string undoNameAddLayer(int32_t width, int32_t height);
std::string undoNameDeleteLayer(uint32_t index);
std::string undoNameDuplicateLayer(uint32_t index);
std::string undoNameMergeLayer(uint32_t index, uint32_t intoIndex);
std::string undoNameMove(uint32_t from, uint32_t to);
std::string undoNameHideLayer(uint32_t index, uint32_t before, uint32_t after);
std::string undoNameSetLayerCompositingMode(uint32_t index, uint32_t before, uint32_t after);
std::string undoNameSetLayerOpacity(uint32_t index, float before, float after);
std::string undoNameFlipLayerH(uint32_t index);
std::string undoNameFlipLayerV(uint32_t index);

// The bit pattern of a float as the unsigned value written in opacity names, and back.
uint32_t undoOpacityBits(float opacity);
float undoOpacityFromBits(uint32_t bits);

// Reads up to count unsigned numbers after the prefix (which includes its trailing '#'),
// separated by '#'. Values not present keep what the caller put in them. Returns how many
// were read. A number is decimal digits only and must fit 32 bits.
int undoNameParse(const char* name, const char* prefix, uint32_t* values, int count);
// Same for the signed numbers of "addLayer#%d#%d" (an optional leading '-').
int undoNameParseSigned(const char* name, const char* prefix, int32_t* values, int count);
