// Texture coordinates of the layer and of its three grain slots.
attribute vec2 texCoord;
attribute vec2 texCoord1;
attribute vec2 texCoord2;
attribute vec2 texCoord3;
varying vec2 vTexCoord;
varying vec2 vGrainCoord0;
varying vec2 vGrainCoord1;
varying vec2 vGrainCoord2;

void passGrainCoordinates() {
    vTexCoord = texCoord;
    vGrainCoord0 = texCoord1;
    vGrainCoord1 = texCoord2;
    vGrainCoord2 = texCoord3;
}
