// Checked field reads over a ByteReader for the game's own records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "Kernel/ByteReader.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"

// Reads one record's fields in order; the first value the record lacks fails
// the whole read, so a cut record never loads half a track.
class RecordReader {
public:
    explicit RecordReader(ByteReader& reader) : reader_(reader) {}
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    int32_t int32(const char* what) {
        int32_t v = 0;
        if (ok_ && !reader_.readInt(v)) fail(std::string("it ends before the ") + what);
        return v;
    }
    float float32(const char* what) {
        float v = 0.0f;
        if (ok_ && !reader_.readFloat(v)) fail(std::string("it ends before the ") + what);
        return v;
    }
    Point3D point(const char* what) {
        Point3D v(0.0f, 0.0f, 0.0f);
        if (ok_ && !reader_.readPoint3D(v)) fail(std::string("it ends before the ") + what);
        return v;
    }
    matrix_t pose() {
        matrix_t m;
        if (ok_ && !reader_.readMatrix(m)) fail("it ends inside a reset pose");
        return m;
    }
    bool flag(const char* what) {
        bool v = false;
        if (ok_ && !reader_.readBool(v)) fail(std::string("it ends before the ") + what);
        return v;
    }
    std::string text(const char* what) {
        std::string s;
        const uint32_t left = reader_.getRemainingSize();
        if (ok_ && (left == 0 || !std::memchr(reader_.getCurrentPtr(), 0, left))) {
            fail(std::string("it ends inside the ") + what);
        } else if (ok_) {
            reader_.readString(s);
        }
        return s;
    }
    // A count within its bound whose records (of at least minBytes each) fit in what is left.
    int32_t count(const char* what, int32_t bound, uint32_t minBytes) {
        const int32_t n = int32(what);
        if (!ok_) return 0;
        if (n < 0 || n > bound) {
            fail(std::string("its ") + what + " " + std::to_string(n) + " is out of range");
            return 0;
        }
        if (uint64_t(n) * minBytes > reader_.getRemainingSize()) {
            fail(std::string("its ") + what + " " + std::to_string(n) + " claims more than the record holds");
            return 0;
        }
        return n;
    }
    uint32_t uint32(const char* what) { return static_cast<uint32_t>(int32(what)); }
    void fail(const std::string& why) {
        if (ok_) error_ = why;
        ok_ = false;
    }

private:
    ByteReader& reader_;
    bool ok_ = true;
    std::string error_;
};
