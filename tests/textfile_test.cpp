#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "textfile.h"

using namespace tint;

static std::string Clean(std::string s, bool* ctrlZ = nullptr) {
    bool z = false;
    s.resize(CleanText(s.data(), s.size(), z));
    if (ctrlZ) *ctrlZ = z;
    return s;
}

TEST(CleanText, DropsEveryCarriageReturnAndStopsAtCtrlZ) {
    const struct {
        std::string in, out;
        bool ctrlZ;
    } cases[] = {
        {"Hello\r\n", "Hello\n", false},
        {"a\rb\r\r\nc\r", "ab\nc", false},
        {"\r\r\r", "", false},
        {"ab\x1A"
         "cd\r\n",
         "ab", true},
        {"\x1A"
         "SAUCE",
         "", true},
        {std::string("a\0b\x80\xFF\n", 6), std::string("a\0b\x80\xFF\n", 6), false},
    };
    for (const auto& c : cases) {
        bool z;
        EXPECT_EQ(Clean(c.in, &z), c.out);
        EXPECT_EQ(z, c.ctrlZ);
    }
}

// Reads all of text through a pipe, written in pieces of writeSize, with a
// reader whose first buffer holds blockSize bytes.
static std::vector<std::string> ReadAll(const std::string& text, std::size_t blockSize, std::size_t writeSize,
                                        ReadStatus* last = nullptr) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size(); at += writeSize)
            EXPECT_GT(write(fds[1], text.data() + at, std::min(writeSize, text.size() - at)), 0);
        close(fds[1]);
    });
    TextReader r;
    OpenTextReader(r, fds[0], blockSize);
    std::vector<std::string> lines;
    std::string_view got;
    ReadStatus s;
    while ((s = ReadText(r, got)) == ReadStatus::Lines) {
        EXPECT_FALSE(got.empty());
        while (!got.empty()) lines.emplace_back(NextLine(got));
    }
    if (last) *last = s;
    CloseTextReader(r);
    writer.join();
    close(fds[0]);
    return lines;
}

TEST(TextReader, DeliversWholeLinesWhateverTheReadSizes) {
    std::string text;
    std::vector<std::string> want;
    for (int i = 0; i < 200; ++i) {
        std::string line(static_cast<std::size_t>(i * 7 % 1500), static_cast<char>('a' + i % 26));
        text += line + "\r\n";
        want.push_back(line + "\n");
    }
    text += "last";
    want.push_back("last");
    for (std::size_t block : {1u, 3u, 64u, 4096u})
        for (std::size_t piece : {1u, 5u, 333u, 100000u}) {
            ReadStatus s;
            EXPECT_EQ(ReadAll(text, block, piece, &s), want) << block << " " << piece;
            EXPECT_EQ(s, ReadStatus::End);
        }
}

TEST(TextReader, EndsAtCtrlZAndKeepsNul) {
    const std::string text(
        "one\r\ntw\0o\r\nthr\x1A"
        "ee\r\nfour\r\n",
        25);
    const std::vector<std::string> want = {"one\n", std::string("tw\0o\n", 5), "thr"};
    EXPECT_EQ(ReadAll(text, 2, 3), want);
    EXPECT_TRUE(ReadAll("", 16, 1).empty());
    EXPECT_TRUE(ReadAll("\x1A"
                        "abc\n",
                        16, 1)
                    .empty());
}

TEST(TextReader, ReportsAReadError) {
    const int fd = open("/proc/self/mem", O_RDONLY);
    ASSERT_GE(fd, 0);
    TextReader r;
    OpenTextReader(r, fd);
    std::string_view got;
    EXPECT_EQ(ReadText(r, got), ReadStatus::Error);
    EXPECT_NE(r.Error, 0);
    CloseTextReader(r);
    close(fd);
}

static std::string WriteAll(const std::vector<std::string>& pieces, std::size_t blockSize) {
    char path[] = "/tmp/tint-writer-XXXXXX";
    const int fd = mkstemp(path);
    TextWriter w;
    OpenTextWriter(w, fd, blockSize);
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
    TextWriter w;
    OpenTextWriter(w, fd, 16);
    WriteText(w, std::string(100, 'x'));
    EXPECT_FALSE(FlushText(w));
    EXPECT_EQ(w.Error, ENOSPC);
    close(fd);
}
