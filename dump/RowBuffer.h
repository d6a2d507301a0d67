#pragma once
// A growable byte buffer for the text of one row. It is emptied, not freed, between rows, and
// grows to the needed length plus half its present capacity, so a table costs a handful of
// allocations however many rows it has.

#include <cstring>
#include <memory>
#include <string_view>

namespace kesto {

class TRowBuffer {
  public:
    void Clear() { size_ = 0; }
    size_t Size() const { return size_; }
    std::string_view View() const { return {data_.get(), size_}; }

    // Room for n more bytes; answers where they go. Commit says how many were written.
    char* Reserve(size_t n) {
        if (size_ + n > capacity_) Grow(size_ + n);
        return data_.get() + size_;
    }
    void Commit(size_t n) { size_ += n; }

    void Append(std::string_view bytes) {
        std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void Append(char c) {
        *Reserve(1) = c;
        ++size_;
    }

  private:
    void Grow(size_t needed) {
        size_t capacity = needed + capacity_ / 2;
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace kesto
