// Loaded into a program with LD_PRELOAD, makes every allocation of 64 KiB
// or more fail, as it would with the memory used up: the programs' first
// large buffer then throws std::bad_alloc, wherever the input stands.
// With FAILMALLOC_ONLY=N in the environment, only allocations of exactly
// N bytes fail instead, so that one table's allocation can be refused.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __libc_malloc(std::size_t n);
void* __libc_realloc(void* p, std::size_t n);

static constexpr std::size_t Refused = std::size_t{64} << 10;

// Whether an allocation of n bytes is refused. getenv allocates nothing.
static bool IsRefused(std::size_t n) {
    const char* const only = getenv("FAILMALLOC_ONLY");
    return only ? n == std::strtoull(only, nullptr, 10) : n >= Refused;
}

void* malloc(std::size_t n) {
    if (IsRefused(n)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(n);
}

void* realloc(void* p, std::size_t n) {
    if (IsRefused(n)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, n);
}

}  // extern "C"
