#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "textfile.h"

using namespace tint;

// Reads all of text through a pipe, written in pieces of writeSize, with a
// reader whose blocks hold at most blockSize bytes.
static std::string ReadAll(const std::string& text, std::size_t blockSize, std::size_t writeSize,
                           ReadStatus* last = nullptr) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size(); at += writeSize)
            EXPECT_GT(write(fds[1], text.data() + at, std::min(writeSize, text.size() - at)), 0);
        close(fds[1]);
    });
    TextReader r(fds[0], blockSize);
    std::string all;
    std::string_view got;
    ReadStatus s;
    while ((s = ReadText(r, got)) == ReadStatus::Block) {
        EXPECT_FALSE(got.empty());
        EXPECT_LE(got.size(), blockSize);
        all += got;
    }
    if (last) *last = s;
    writer.join();
    close(fds[0]);
    return all;
}

TEST(TextReader, DeliversEverythingBeforeTheFirstCtrlZ) {
    const std::string text = std::string("one\r\ntw\0o\r\n", 11) + std::string(5000, 'x');
    const struct {
        std::string in, out;
    } cases[] = {
        {text, text},  // carriage returns and NUL are the translators' business
        {text + "\x1A"
                "after\r\n",
         text},
        {"thr\x1A"
         "ee\x1A",
         "thr"},
        {"\x1A"
         "abc\n",
         ""},
        {"", ""},
    };
    for (const auto& c : cases)
        for (std::size_t block : {1u, 3u, 4096u})
            for (std::size_t piece : {1u, 5u, 100000u}) {
                ReadStatus s;
                EXPECT_EQ(ReadAll(c.in, block, piece, &s), c.out) << block << " " << piece;
                EXPECT_EQ(s, ReadStatus::End);
            }
}

TEST(TextReader, ReportsAReadError) {
    const int fd = open("/proc/self/mem", O_RDONLY);
    ASSERT_GE(fd, 0);
    TextReader r(fd);
    std::string_view got;
    EXPECT_EQ(ReadText(r, got), ReadStatus::Error);
    EXPECT_NE(r.Error, 0);
    close(fd);
}

static std::string WriteAll(const std::vector<std::string>& pieces, std::size_t blockSize) {
    char path[] = "/tmp/tint-writer-XXXXXX";
    const int fd = mkstemp(path);
    TextWriter w(fd, blockSize);
    for (const auto& p : pieces) WriteText(w, p);
    EXPECT_TRUE(FlushText(w));
    std::string got(1 << 16, '\0');
    got.resize(static_cast<std::size_t>(pread(fd, got.data(), got.size(), 0)));
    close(fd);
    unlink(path);
    return got;
}

TEST(TextWriter, TurnsEveryLineFeedIntoCrLf) {
    const std::vector<std::string> pieces = {"Hello\n", "\n", "a\rb", "\n\nend", std::string(5000, 'x') + "\n"};
    const std::string want = "Hello\r\n\r\na\rb\r\n\r\nend" + std::string(5000, 'x') + "\r\n";
    for (std::size_t block : {1u, 7u, 4096u, 1u << 17}) EXPECT_EQ(WriteAll(pieces, block), want) << block;
}

TEST(TextWriter, ReportsAFailedWrite) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    TextWriter w(fd, 16);
    WriteText(w, std::string(100, 'x'));
    EXPECT_FALSE(FlushText(w));
    EXPECT_EQ(w.Error, ENOSPC);
    close(fd);
}
