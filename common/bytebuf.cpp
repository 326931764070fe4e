#include "bytebuf.h"

#include <cstdlib>
#include <new>

namespace tint {

ByteBuf::~ByteBuf() { std::free(Data); }

void Grow(ByteBuf& b, std::size_t more) {
    std::size_t cap = b.Cap < 4096 ? 4096 : b.Cap;
    while (cap - b.Size < more) cap *= 2;
    auto* data = static_cast<char*>(std::realloc(b.Data, cap));
    if (data == nullptr) throw std::bad_alloc();
    b.Data = data;
    b.Cap = cap;
}

void Drop(ByteBuf& b, std::size_t n) {
    if (n == 0) return;  // also keeps a buffer never written (Data null) out of memmove
    std::memmove(b.Data, b.Data + n, b.Size - n);
    b.Size -= n;
}

}  // namespace tint
