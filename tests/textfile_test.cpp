#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "conversions.h"
#include "expand.h"
#include "html.h"
#include "sauce.h"
#include "show.h"
#include "system.h"
#include "testfiles.h"
#include "textfile.h"

using namespace tint;

// Reads all of text through a pipe, written in pieces of writeSize, with a
// reader whose blocks hold at most blockSize bytes.
static std::string ReadAll(const std::string& text, std::size_t blockSize, std::size_t writeSize,
                           ReadStatus* last = nullptr, Sauce* record = nullptr) {
    int fds[2];
    EXPECT_TRUE(MakePipe(fds));
    std::thread writer([&] {
        for (std::size_t at = 0; at < text.size(); at += writeSize)
            EXPECT_GT(write(fds[1], text.data() + at, std::min(writeSize, text.size() - at)), 0);
        close(fds[1]);
    });
    TextReader r(fds[0], BlockBytes{blockSize});
    r.StripSauce = record != nullptr;
    std::string all;
    std::string_view got;
    ReadStatus s;
    while ((s = ReadText(r, got)) == ReadStatus::Block) {
        EXPECT_FALSE(got.empty());
        if (!record) {  // a record's reader releases what it held back at once
            EXPECT_LE(got.size(), blockSize);
        }
        all += got;
    }
    if (last) *last = s;
    if (record) *record = r.Record;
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

// A SAUCE record of width 132 and 50 lines, with comments lines, and a
// Ctrl-Z at offset ctrlZ of its binary fields (none at 0).
static std::string Record(unsigned comments, std::size_t ctrlZ = 0) {
    std::string r(SauceSize, ' ');
    r.replace(0, 7, "SAUCE00");
    r[94] = 1, r[95] = 1;          // character, ANSi
    r[96] = char(132), r[97] = 0;  // width
    r[98] = 50, r[99] = 0;         // lines
    r[104] = static_cast<char>(comments);
    r[105] = 1;  // non-blink
    if (ctrlZ) r[ctrlZ] = '\x1A';
    return r;
}
static std::string Comments(unsigned n) { return "COMNT" + std::string(64 * n, 'c'); }

// The record at the end of the file as stored is left out before the
// Ctrl-Z cut, from a regular file and from a pipe alike.
TEST(TextReader, LeavesOutASauceRecord) {
    const std::string big(40000, 'x');
    const struct {
        std::string in, out;
        bool present;
    } cases[] = {
        {"Hello\r\n" + Record(0), "Hello\r\n", true},
        {"Hello\r\n" + Record(0, 90), "Hello\r\n", true},
        {"Hi\x1A" + Record(0), "Hi", true},
        {"Hi" + Comments(2) + Record(2), "Hi", true},
        // comments the count does not find where it says stay
        {"Hi" + Comments(1) + Record(2), "Hi" + Comments(1), true},
        {"Hi" + Record(3), "Hi", true},
        {big + Comments(255) + Record(255), big, true},
        {big + Record(0, 100), big, true},
        // a record anywhere but at the end is text
        {std::string("A").append(Record(0)).append("B"), std::string("A").append(Record(0)).append("B"), false},
        {"SAUCE00", "SAUCE00", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        for (std::size_t block : {1u, 4096u}) {
            for (std::size_t piece : {7u, 100000u}) {
                Sauce rec;
                EXPECT_EQ(ReadAll(c.in, block, piece, nullptr, &rec), c.out) << "pipe " << block << " " << piece;
                EXPECT_EQ(rec.Present, c.present);
                if (c.present) {
                    EXPECT_EQ(rec.TInfo1, 132u);
                }
            }
            std::string name;
            const int fd = MakeTempFile("tint-sauce-", name);
            ASSERT_EQ(write(fd, c.in.data(), c.in.size()), static_cast<ssize_t>(c.in.size()));
            lseek(fd, 0, SEEK_SET);
            TextReader r(fd, BlockBytes{block});
            r.StripSauce = true;
            std::string all;
            std::string_view got;
            while (ReadText(r, got) == ReadStatus::Block) all += got;
            EXPECT_EQ(all, c.out) << "file " << block;
            EXPECT_EQ(r.Record.Present, c.present);
            if (c.present) {
                EXPECT_EQ(r.Record.TInfo1, 132u);
                EXPECT_EQ(r.Record.TInfo2, 50u);
                EXPECT_EQ(r.Record.Flags, 1u);
            }
            close(fd);
            unlink(name.c_str());
        }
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
    std::string path;
    const int fd = MakeTempFile("tint-writer-", path);
    TextWriter w(fd, BlockBytes{blockSize});
    for (const auto& p : pieces) WriteText(w, p);
    EXPECT_TRUE(FlushText(w));
    std::string got(1 << 16, '\0');
    got.resize(ReadAt(fd, got.data(), got.size(), 0).Bytes);
    close(fd);
    unlink(path.c_str());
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
    TextWriter w(fd, BlockBytes{16});
    WriteText(w, std::string(100, 'x'));
    EXPECT_FALSE(FlushText(w));
    EXPECT_EQ(w.Error, ENOSPC);
    close(fd);
}

// Every stream looks at its output before each read: once a write has
// failed (here the first, to a device with no room, by a writer that
// writes at once), no block is read after the one that made it.
TEST(ReadBlocks, NoStreamReadsABlockAfterItsOutputFailed) {
    std::string in;
    const int fi = MakeTempFile("tint-in-", in);
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "a line of @0E@text\r\n";
    ASSERT_EQ(write(fi, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    const int full = open("/dev/full", O_WRONLY), null = open("/dev/null", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_GE(null, 0);
    const struct {
        const char* Name;
        void (*Run)(TextReader& src, TextWriter& out, int null);
    } streams[] = {
        {"tintcode",
         [](TextReader& src, TextWriter& out, int null) {
             TextWriter messages(null);
             MessageSink sink{&messages, {}};
             ConvertStream(src, out, sink);
         }},
        {"tintview", [](TextReader& src, TextWriter& out, int) { ExpandStream(src, out); }},
        {"tintview --utf8", [](TextReader& src, TextWriter& out, int) { ExpandStream(src, out, Encoding::Utf8); }},
        {"tintview on a terminal",
         [](TextReader& src, TextWriter& out, int) { ShowStream(src, out, ShowOptions{.Screen = true}); }},
        {"tintview --html",
         [](TextReader& src, TextWriter& out, int) {
             HtmlWriter w;
             ByteBuf head;
             StartSection(w, "id", "NAME", false, HtmlColumns, head);
             HtmlStream(src, out, w);
         }},
    };
    constexpr std::size_t Block = 4096;
    for (const auto& s : streams) {
        lseek(fi, 0, SEEK_SET);
        TextReader src(fi, BlockBytes{Block});
        TextWriter out(full, BlockBytes{1});
        s.Run(src, out, null);
        EXPECT_EQ(out.Error, ENOSPC) << s.Name;
        EXPECT_EQ(lseek(fi, 0, SEEK_CUR), static_cast<off_t>(Block)) << s.Name;
    }
    for (int fd : {fi, full, null}) close(fd);
    unlink(in.c_str());
}
