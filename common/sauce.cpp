/*
 * Recognises a record by its signature at a fixed distance from the end of the data, then measures
 * how much the record and its comments take.
 */
#include "sauce.h"

namespace tint {

// Low byte first: 0x50 0x01 gives 336. The casts keep bytes from 0x80 up from turning negative.
static unsigned Word(std::string_view rec, std::size_t at) {
    return static_cast<unsigned char>(rec[at]) | static_cast<unsigned>(static_cast<unsigned char>(rec[at + 1])) << 8;
}

std::size_t FindSauce(std::string_view tail, Sauce& record) {
    record = {};
    if (tail.size() < SauceSize) return 0;
    const std::string_view rec = tail.substr(tail.size() - SauceSize);
    if (rec.substr(0, 7) != "SAUCE00") return 0;
    record.Present = true;
    record.DataType = static_cast<unsigned char>(rec[94]);
    record.FileType = static_cast<unsigned char>(rec[95]);
    record.TInfo1 = Word(rec, 96);
    record.TInfo2 = Word(rec, 98);
    record.Flags = static_cast<unsigned char>(rec[105]);
    // The comment block counts only when it stands where the count says.
    const std::size_t comments = static_cast<unsigned char>(rec[104]);
    // Two comments make 5 + 128 = 133 bytes, so 261 in all; without "COMNT" there, only the
    // record's 128 count.
    const std::size_t block = comments == 0 ? 0 : 5 + 64 * comments;
    if (block > 0 && tail.size() >= SauceSize + block && tail.substr(tail.size() - SauceSize - block, 5) == "COMNT")
        return SauceSize + block;
    return SauceSize;
}

}  // namespace tint
