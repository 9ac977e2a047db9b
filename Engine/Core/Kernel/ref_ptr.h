// The owning handle of a Referenced object.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "Kernel/Referenced.h"

template <class T>
class ref_ptr {
public:
    typedef T element_type;

    ref_ptr() : ptr_(nullptr) {}
    ref_ptr(std::nullptr_t) : ptr_(nullptr) {}
    ref_ptr(T* ptr) : ptr_(ptr) {
        if (ptr_) ptr_->ref();
    }
    ref_ptr(const ref_ptr& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->ref();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr(const ref_ptr<U>& other) : ptr_(other.get()) {
        if (ptr_) ptr_->ref();
    }
    ref_ptr(ref_ptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    ~ref_ptr() { reset(); }

    ref_ptr& operator=(const ref_ptr& other) { return assign(other.ptr_); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr& operator=(const ref_ptr<U>& other) {
        return assign(other.get());
    }
    ref_ptr& operator=(T* ptr) { return assign(ptr); }
    ref_ptr& operator=(ref_ptr&& other) noexcept {
        if (this != &other) {
            T* old = ptr_;
            ptr_ = other.ptr_;
            other.ptr_ = nullptr;
            if (old) Referenced::releaseReference(old);
        }
        return *this;
    }

    void reset() {
        if (ptr_) {
            T* old = ptr_;
            ptr_ = nullptr;
            Referenced::releaseReference(old);
        }
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    bool valid() const { return ptr_ != nullptr; }
    void swap(ref_ptr& other) noexcept { std::swap(ptr_, other.ptr_); }

    friend bool operator==(const ref_ptr& a, const ref_ptr& b) { return a.ptr_ == b.ptr_; }
    friend bool operator==(const ref_ptr& a, const T* b) { return a.ptr_ == b; }
    friend bool operator==(const ref_ptr& a, std::nullptr_t) { return a.ptr_ == nullptr; }
    friend bool operator<(const ref_ptr& a, const ref_ptr& b) { return a.ptr_ < b.ptr_; }

private:
    // New pointer first, then its count, then the old one's release, so an
    // object reachable from the old one cannot be deleted under us.
    ref_ptr& assign(T* ptr) {
        if (ptr != ptr_) {
            T* old = ptr_;
            ptr_ = ptr;
            if (ptr_) ptr_->ref();
            if (old) Referenced::releaseReference(old);
        }
        return *this;
    }

    T* ptr_;
};

template <class T, class U>
ref_ptr<T> static_pointer_cast(const ref_ptr<U>& p) {
    return ref_ptr<T>(static_cast<T*>(p.get()));
}
template <class T, class U>
ref_ptr<T> dynamic_pointer_cast(const ref_ptr<U>& p) {
    return ref_ptr<T>(dynamic_cast<T*>(p.get()));
}
