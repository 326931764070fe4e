// Loaded into a program with LD_PRELOAD, makes every allocation of 64 KiB
// or more fail, as it would with the memory used up: the programs' first
// large buffer then throws std::bad_alloc, wherever the input stands.
#include <cerrno>
#include <cstddef>

extern "C" {

void* __libc_malloc(std::size_t n);
void* __libc_realloc(void* p, std::size_t n);

static constexpr std::size_t Refused = std::size_t{64} << 10;

void* malloc(std::size_t n) {
    if (n >= Refused) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(n);
}

void* realloc(void* p, std::size_t n) {
    if (n >= Refused) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, n);
}

}  // extern "C"
