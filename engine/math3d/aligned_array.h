// A growable array whose first element sits on a 64-byte boundary, so that
// the tables which queries and drawing walk start on a cache line.
//
// Storage for a capacity of n elements is one heap block of (n + k) elements,
// where k elements give room for the alignment slack and for the block's own
// address, which is kept in the word just after the last element slot;
// releasing the storage frees the address read from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

template <typename T>
class CAlignedArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved as bytes");

public:
    static constexpr size_t kAlignment = 64;
    // The block's address is a full pointer in this program, so the slack is
    // the worst alignment shift (63 bytes) plus that pointer.
    static constexpr size_t kExtraElements = (kAlignment - 1 + sizeof(void*) + sizeof(T) - 1) / sizeof(T);

    CAlignedArray() = default;
    CAlignedArray(std::initializer_list<T> values) {
        reserve(values.size());
        for (const T& v : values) push_back(v);
    }
    CAlignedArray(const CAlignedArray& other) { *this = other; }
    CAlignedArray(CAlignedArray&& other) noexcept
        : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity) {
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    CAlignedArray& operator=(const CAlignedArray& other) {
        if (this == &other) return *this;
        clear();
        reserve(other.m_size);
        if (other.m_size != 0) std::memcpy(static_cast<void*>(m_data), other.m_data, other.m_size * sizeof(T));
        m_size = other.m_size;
        return *this;
    }
    CAlignedArray& operator=(CAlignedArray&& other) noexcept {
        if (this == &other) return *this;
        Release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
        return *this;
    }
    ~CAlignedArray() { Release(); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }

    // Copies the elements into a new aligned block of the given capacity.
    void reserve(size_t capacity) {
        if (capacity <= m_capacity) return;
        if (capacity > (SIZE_MAX / sizeof(T)) - kExtraElements) throw std::bad_alloc();
        void* block = std::malloc((capacity + kExtraElements) * sizeof(T));
        if (block == nullptr) throw std::bad_alloc();
        const uintptr_t address = reinterpret_cast<uintptr_t>(block);
        const uintptr_t first = (address + (kAlignment - 1)) & ~static_cast<uintptr_t>(kAlignment - 1);
        T* data = reinterpret_cast<T*>(static_cast<char*>(block) + (first - address));
        if (m_size != 0) std::memcpy(static_cast<void*>(data), m_data, m_size * sizeof(T));
        // The slot after the last element need not be pointer-aligned.
        std::memcpy(reinterpret_cast<char*>(data + capacity), &block, sizeof(block));
        FreeBlock();
        m_data = data;
        m_capacity = capacity;
    }
    // New elements are value-initialised (zero for numbers and vectors' defaults).
    void resize(size_t size, const T& value = T()) {
        reserve(size);
        for (size_t i = m_size; i < size; ++i) new (static_cast<void*>(m_data + i)) T(value);
        m_size = size;
    }
    void push_back(const T& value) {
        if (m_size == m_capacity) {
            const T copy = value;  // value may live in the storage being replaced
            reserve(m_size == 0 ? 1 : m_size * 2);
            m_data[m_size++] = copy;
            return;
        }
        m_data[m_size++] = value;
    }
    template <typename It>
    void assign(It first, It last) {
        clear();
        reserve(static_cast<size_t>(last - first));
        for (; first != last; ++first) m_data[m_size++] = *first;
    }
    // Keeps the storage.
    void clear() { m_size = 0; }

private:
    // Frees the storage through the address kept after the last slot.
    void FreeBlock() {
        if (m_data == nullptr) return;
        void* block = nullptr;
        std::memcpy(&block, reinterpret_cast<char*>(m_data + m_capacity), sizeof(block));
        std::free(block);
    }
    void Release() {
        FreeBlock();
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
