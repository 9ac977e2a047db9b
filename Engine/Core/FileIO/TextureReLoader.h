// What a streamed texture asks for its data each time it is streamed in: a
// builder that holds the stored texture's bytes and builds the texture from
// them. The texture owns its re-loader and deletes it.
#pragma once

#include <string>

class TextureStreamedBuilder;

class TextureReLoader {
public:
    virtual ~TextureReLoader() {}
    // The file the re-loader reads.
    virtual std::string getFileName() const { return std::string(); }
    // A new builder that the caller owns, or null when the file cannot be read.
    virtual TextureStreamedBuilder* createStreamedBuilder(int detail) = 0;
};
