// The system's room through its interface alone (system.h), as every
// system's implementation must keep it: a display file committed whole or
// dropped without a trace, the source refused as its own display file, a
// folder's listing, a failure's reason, reads and writes in blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "system.h"

namespace fs = std::filesystem;
using namespace tint;

namespace {

// A fresh folder of the test's own, removed with all in it at the end.
struct Folder {
    fs::path Path;
    Folder() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        Path = fs::temp_directory_path() / ("tint-room-" + std::to_string(now));
        fs::create_directory(Path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
};

void Put(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

std::string Got(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const Moved put = WriteSome(fd, bytes.data(), bytes.size());
        ASSERT_EQ(put.Error, 0);
        ASSERT_GT(put.Bytes, 0u);
        bytes.remove_prefix(put.Bytes);
    }
}

}  // namespace

// Until the commit the old display file is there as it was; dropped, the
// run leaves nothing behind; committed, the new text is the file, whole.
TEST(Room, ADisplayFileIsCommittedWholeOrDroppedWithoutATrace) {
    Folder dir;
    Put(dir / "S.SCR", "screen\r\n");
    Put(dir / "D.BBS", "old\r\n");
    const Opened src = OpenTextFile(dir / "S.SCR", dir / "S.SCR", Extension::Typed);
    ASSERT_TRUE(src.Why.Ok()) << Reason(src.Why);
    for (const bool commit : {false, true}) {
        {
            OutFile d;
            const Failure opened = OpenOutFile(d, dir / "D.BBS", dir / "D.BBS", Extension::Typed, src.File.Num);
            ASSERT_TRUE(opened.Ok()) << Reason(opened);
            EXPECT_TRUE(d.Replaces);
            WriteAll(d.File.Num, commit ? "new\r\n" : "dropped\r\n");
            EXPECT_EQ(Got(dir / "D.BBS"), "old\r\n");
            EXPECT_EQ(Names(dir.Path).size(), 3u) << "a temporary file beside the display file";
            if (commit) {
                const Failure committed = CommitOutFile(d);
                EXPECT_TRUE(committed.Ok()) << Reason(committed);
            }
        }
        EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"D.BBS", "S.SCR"}));
        EXPECT_EQ(Got(dir / "D.BBS"), commit ? "new\r\n" : "old\r\n");
    }
}

// The source is no display file of its own, under its own name or another
// that leads to it; a name of nothing says so in the system's words.
TEST(Room, RefusalsCarryTheirReason) {
    Folder dir;
    Put(dir / "S.SCR", "screen\r\n");
    const Opened src = OpenTextFile(dir / "S.SCR", dir / "S.SCR", Extension::Typed);
    ASSERT_TRUE(src.Why.Ok()) << Reason(src.Why);
    OutFile d;
    EXPECT_EQ(OpenOutFile(d, dir / "S.SCR", dir / "S.SCR", Extension::Typed, src.File.Num).Words, IsTheSource);
    EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"S.SCR"}));

    const Opened none = OpenTextFile(dir / "NONE.SCR", dir / "NONE.SCR", Extension::Typed);
    EXPECT_LT(none.File.Num, 0);
    EXPECT_EQ(Reason(none.Why), "No such file or directory");
    const Opened folder = OpenTextFile(dir.Path.string(), dir.Path.string(), Extension::Typed);
    EXPECT_LT(folder.File.Num, 0);
    EXPECT_EQ(Reason(folder.Why), "Is a directory");
    EXPECT_EQ(SystemReason(EACCES), "Permission denied");
}

// A listing gives the regular files and leaves out hidden ones and
// folders. Where others may write to the folder (a POSIX folder of mode
// 0777; Windows has none), each entry is also the file a later open must
// find.
TEST(Room, AListingGivesTheRegularFilesThatAreNotHidden) {
    Folder dir;
    Put(dir / "A.ANS", "a");
    Put(dir / ".HIDDEN.ANS", "h");
    fs::create_directory(dir.Path / "SUB.ANS");
    const Listing l = ListFolder(dir.Path.string());
    ASSERT_TRUE(l.Why.Ok()) << Reason(l.Why);
    ASSERT_EQ(l.Entries.size(), 1u);
    EXPECT_EQ(l.Entries[0].Name, "A.ANS");
    const Opened a = OpenTextFile(dir / "A.ANS", dir / "A.ANS", Extension::Typed);
    ASSERT_TRUE(a.Why.Ok()) << Reason(a.Why);
    const FileQuery q = Identify(a.File.Num);
    ASSERT_TRUE(q.Why.Ok());
    EXPECT_EQ(q.Info.Kind, FileKind::Regular);
    EXPECT_EQ(q.Info.Size, 1u);

    fs::permissions(dir.Path, fs::perms::all);
    const Listing shared = ListFolder(dir.Path.string());
    if (shared.Shared) {
        ASSERT_EQ(shared.Entries.size(), 1u);
        EXPECT_TRUE(q.Info.Id == shared.Entries[0].Id);
    }

    EXPECT_EQ(Reason(ListFolder(dir / "NONE").Why), "No such file or directory");

    // Only the names wanted are listed.
    Put(dir / "B.TXT", "b");
    const Listing ans = ListFolder(dir.Path.string(), [](std::string_view n) { return n.ends_with(".ANS"); });
    ASSERT_TRUE(ans.Why.Ok()) << Reason(ans.Why);
    ASSERT_EQ(ans.Entries.size(), 1u);
    EXPECT_EQ(ans.Entries[0].Name, "A.ANS");
    EXPECT_EQ(ListFolder(dir.Path.string()).Entries.size(), 2u);
}

// Reads at an offset leave the position where it was; a read at the end
// gives nothing and no error.
TEST(Room, ReadsAndWritesInBlocks) {
    Folder dir;
    Put(dir / "T.BBS", "0123456789");
    const Opened t = OpenTextFile(dir / "T.BBS", dir / "T.BBS", Extension::Typed);
    ASSERT_TRUE(t.Why.Ok()) << Reason(t.Why);
    char bytes[16];
    Moved got = ReadAt(t.File.Num, bytes, 4, 6);
    EXPECT_EQ(got.Error, 0);
    EXPECT_EQ(std::string(bytes, got.Bytes), "6789");
    EXPECT_EQ(Where(t.File.Num).At, 0u);
    got = ReadSome(t.File.Num, bytes, sizeof bytes);
    EXPECT_EQ(std::string(bytes, got.Bytes), "0123456789");
    EXPECT_EQ(Where(t.File.Num).At, 10u);
    got = ReadSome(t.File.Num, bytes, sizeof bytes);
    EXPECT_EQ(got.Bytes, 0u);
    EXPECT_EQ(got.Error, 0);
    EXPECT_FALSE(IsTerminal(t.File.Num));
    EXPECT_TRUE(SameRegularFile(t.File.Num, t.File.Num));
}
