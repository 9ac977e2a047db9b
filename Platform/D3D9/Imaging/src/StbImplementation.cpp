// The one place stb_image and stb_image_write are compiled, limited to the file
// types D3DX reads here and to the sizes the image layer accepts.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STBI_WRITE_NO_STDIO
// The decoder's own assertions check invariants a hostile file can break (the
// Huffman codes of a progressive JPEG); an image must never end the program,
// so they are off in every build, as release builds already have them.
#define STBI_ASSERT(x) ((void)0)
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
