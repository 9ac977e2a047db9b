// MD5 message digest (RFC 1321), fed in any number of pieces.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

class Md5Digest {
public:
    Md5Digest() { init(); }
    explicit Md5Digest(const std::string& text);

    void init();
    void update(const void* data, uint32_t length);
    // Pads, stores the digest and clears the working state; later calls do nothing.
    void finalize();
    // 32 lowercase hexadecimal digits once finalised, else empty.
    std::string hexdigest() const;
    // The 16 digest bytes; valid once finalised.
    const uint8_t* digest() const { return digest_; }
    bool isFinalized() const { return finalized_; }

private:
    void transform(const uint8_t block[64]);

    bool finalized_ = false;
    uint8_t buffer_[64];
    uint32_t count_[2];  // message length in bits, low word first
    uint32_t state_[4];
    uint8_t digest_[16];
};

std::ostream& operator<<(std::ostream& os, const Md5Digest& d);
