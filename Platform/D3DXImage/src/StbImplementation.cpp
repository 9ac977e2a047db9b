// The one place stb_image and stb_image_write are compiled in the program (no
// other copy is linked). stb_image_write writes the frames and pictures; stb_image
// reads only BMP and TGA files for D3DX. PNG and JPEG files, from outside or
// written by the programs themselves, are read by libpng and libjpeg
// (ImageCodec.cpp, PngPicture.cpp), so stb's PNG decoder is left out. Limited to
// the sizes the image layer accepts.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 16384
// The decoder's own assertions check invariants a hostile file can break; an
// image must never end the program, so they are off in every build, as release
// builds already have them.
#define STBI_ASSERT(x) ((void)0)
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
