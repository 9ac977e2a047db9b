// String holders with an ownership flag: the data of read and write jobs.
#pragma once

#include <new>
#include <string>

template <class StringType, class CharType>
class DataBufferBase {
public:
    DataBufferBase() : ownsData_(true), data_(new StringType()) {}
    virtual ~DataBufferBase() { dropOwned(); }
    DataBufferBase(const DataBufferBase&) = delete;
    DataBufferBase& operator=(const DataBufferBase&) = delete;

    CharType* getData() const { return data_ ? data_->data() : nullptr; }
    size_t getSize() const { return data_ ? data_->size() : 0; }
    bool ownsData() const { return ownsData_; }
    bool hasString() const { return data_ != nullptr; }

    // Refers to the caller's string from now on, without owning it.
    void attach(StringType* text) {
        dropOwned();
        data_ = text;
        ownsData_ = false;
    }
    void copyTo(std::string& out) const {
        if (data_ && !data_->empty()) {
            out.assign(data_->data(), data_->size());
        } else {
            out.clear();
        }
    }
    // Gives up the string: an owned one is deleted, a caller's one forgotten.
    void release() {
        dropOwned();
        data_ = nullptr;
        ownsData_ = false;
    }

protected:
    void dropOwned() {
        if (ownsData_) delete data_;
        if (ownsData_) data_ = nullptr;
    }

    bool ownsData_;
    StringType* data_;
};

class CharBuffer : public DataBufferBase<std::string, char> {
public:
    // False when the memory could not be had.
    bool allocate(size_t count) {
        try {
            if (!ownsData_ && data_) {
                data_->resize(count);
                return true;
            }
            dropOwned();
            data_ = new std::string(count, '\0');
            ownsData_ = true;
            return true;
        } catch (const std::bad_alloc&) {
            release();
            return false;
        } catch (const std::length_error&) {
            release();
            return false;
        }
    }
    void shrink(size_t count) {
        if (data_ && count < data_->size()) data_->resize(count);
    }
};

class ConstCharBuffer : public DataBufferBase<const std::string, const char> {
public:
    bool copyFrom(const std::string& text) {
        dropOwned();
        try {
            data_ = new std::string(text);
            ownsData_ = true;
            return true;
        } catch (const std::bad_alloc&) {
            data_ = nullptr;
            ownsData_ = false;
            return false;
        }
    }
};
