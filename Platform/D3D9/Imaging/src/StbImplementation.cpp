// The one place stb_image and stb_image_write are compiled in the program (no
// other copy is linked), limited to the file types D3DX reads here and to the
// sizes the image layer accepts. The file-reading and file-writing entry points
// serve the tools and tests; D3DX itself decodes from memory.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 16384
// The decoder's own assertions check invariants a hostile file can break (the
// Huffman codes of a progressive JPEG); an image must never end the program,
// so they are off in every build, as release builds already have them.
#define STBI_ASSERT(x) ((void)0)
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
