// Loaded into a program with LD_PRELOAD, makes its first write to a file of
// its own (a descriptor above 2) overflow the stack, as a runaway recursion
// would: the program dies of SIGSEGV with its stack used up.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <cstddef>

// Far more than any stack holds.
static volatile int Depth = 1 << 30;

// Each call keeps a page of its own on the stack, and adds to the result
// after the next returns, so it cannot become a loop.
static int Deeper(int n) {
    if (n > Depth) return 0;
    volatile char page[4096];
    page[0] = static_cast<char>(n);
    return Deeper(n + 1) + page[0];
}

extern "C" ssize_t write(int fd, const void* bytes, std::size_t n) {
    if (fd > 2) return Deeper(0);
    return syscall(SYS_write, fd, bytes, n);
}
