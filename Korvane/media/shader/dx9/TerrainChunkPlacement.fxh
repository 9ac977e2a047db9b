// Places a compact chunk vertex: no x or z is stored, so a vertex is found
// from its number on the 67 x 67 grid (rows outer, the outer ring a lowered
// skirt that repeats the edge) and the chunk rectangle in BatchNodePose
// (x and z origin, x and z extent).
float4 BatchNodePose = {0, 0, 0, 0};

#define CHUNK_PLACEMENT \
    vec3 chunkPosition(float height, float number) { \
        float row = floor(number / 67.0); \
        float column = number - row * 67.0; \
        vec2 grid = clamp(vec2(column, row) - 1.0, 0.0, 64.0) / 64.0; \
        return vec3(BatchNodePose.x + grid.x * BatchNodePose.z, height, BatchNodePose.y + grid.y * BatchNodePose.w); \
    }
