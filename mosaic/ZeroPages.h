#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

// An allocator for a vector of plain values whose default is all zero bytes (the mosaic's black
// cells): it takes the memory from calloc, which hands a large block over as pages the system
// zeroes only when they are first touched, and writes nothing into it when the vector grows. A
// mosaic of millions of cells is then ready at once, and its pages are filled in as the frames
// reach them, between their looks for a stop request, instead of all in the constructor, which
// looks for none (on a loaded machine, seconds for 20 million cells).
template <typename T>
struct ZeroPages {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;

    ZeroPages() = default;
    template <typename U>
    ZeroPages(const ZeroPages<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (void* memory = std::calloc(count, sizeof(T))) {
            return static_cast<T*>(memory);
        }
        throw std::bad_alloc();
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

    // A new element is the zero bytes calloc gave: writing its default again would touch every page.
    template <typename U>
    void construct(U*) noexcept
    {
    }
    template <typename U, typename... Arguments>
    void construct(U* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const ZeroPages&, const ZeroPages&) { return true; }
};
