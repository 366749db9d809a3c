// An owning pointer to a COM object: released once, when it goes.
#pragma once

#include <utility>

namespace corvane::platform::win32 {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds.
  explicit ComPtr(T* owned) : pointer_(owned) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  // Holds another reference to `shared`.
  static ComPtr share(T* shared) {
    if (shared != nullptr) shared->AddRef();
    return ComPtr(shared);
  }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For a call that hands out a new reference; what was held is released.
  void** out() {
    *this = ComPtr();
    return reinterpret_cast<void**>(&pointer_);
  }
  T** put() { return reinterpret_cast<T**>(out()); }

 private:
  T* pointer_ = nullptr;
};

}  // namespace corvane::platform::win32
