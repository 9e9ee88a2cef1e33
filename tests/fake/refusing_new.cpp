#include "tests/fake/refusing_new.h"

#include <cstddef>
#include <new>

namespace {

bool refusing = false;

}  // namespace

void RefuseNothrowNew(bool refuse) {
    refusing = refuse;
}

// Otherwise it takes the ordinary allocation, which the matching delete returns.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (refusing) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
