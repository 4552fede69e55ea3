// A sequence kept in a ring of slots. Taking from the front and adding at the
// back move nothing (adding or taking between moves the items after it), and
// storage is allocated only when the ring grows past the largest size it has
// had: a queue or a bounded log that runs for days allocates nothing at its
// steady pace.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace pm::core {

template <typename T>
class Ring {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](std::size_t i) { return slots_[(head_ + i) % slots_.size()]; }
    const T& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }

    void push_back(T item) { insert(count_, std::move(item)); }
    void insert(std::size_t at, T item) {
        if (count_ == slots_.size()) grow();
        if (at == 0 && count_ > 0) {
            head_ = (head_ + slots_.size() - 1) % slots_.size();
            (*this)[0] = std::move(item);
        } else {
            (*this)[count_] = std::move(item);
            for (std::size_t i = count_; i > at; --i) std::swap((*this)[i], (*this)[i - 1]);
        }
        ++count_;
    }
    // Removes the item at `at` and hands it out.
    T take(std::size_t at) {
        T out = std::move((*this)[at]);
        if (at == 0) {
            head_ = (head_ + 1) % slots_.size();
        } else {
            for (std::size_t i = at; i + 1 < count_; ++i) std::swap((*this)[i], (*this)[i + 1]);
        }
        --count_;
        (*this)[count_] = T{};  // the slot that came free holds nothing
        return out;
    }
    void clear() {
        for (std::size_t i = 0; i < count_; ++i) (*this)[i] = T{};
        head_ = 0;
        count_ = 0;
    }
    void swap(Ring& other) noexcept {
        slots_.swap(other.slots_);
        std::swap(head_, other.head_);
        std::swap(count_, other.count_);
    }

private:
    void grow() {
        std::vector<T> larger(std::max<std::size_t>(16, slots_.size() * 2));
        for (std::size_t i = 0; i < count_; ++i) larger[i] = std::move((*this)[i]);
        slots_.swap(larger);
        head_ = 0;
    }

    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace pm::core
