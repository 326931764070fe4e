// The Windows room under Wine: the display file committed whole, the
// folders listed, and the programs run with wide names, both separators,
// reserved names, read-only and hidden display files.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "system.h"
#include "windows/winroom.h"
#include "winrun.h"

namespace fs = std::filesystem;

namespace tint {
namespace {

// Tests the Windows file layer at two levels: first the room's functions called directly, then
// tintcode and tintview run as whole programs. The tests that touch files work in a fresh
// WideTempDir, set it up with PutFile, and afterwards compare contents, attributes and the exact
// list of names, so that a temporary file left behind fails them. Long gives a path in the form
// the Win32 calls here take, Holder plays another program that has the file open, and WriteDisplay
// goes through the open, write and commit steps in order.
std::wstring Long(const fs::path& p) { return win::LongPath(NameOf(p)); }

// A handle on the file as a board showing it holds it: reading, letting
// others read, and letting it be replaced only when share says so.
struct Holder {
    // INVALID_HANDLE_VALUE when the open failed, which the destructor allows for. A Holder must
    // not be copied, since both copies would close the same handle; the test that ends one early
    // keeps it in a unique_ptr.
    HANDLE H;
    Holder(const fs::path& p, DWORD share)
        : H(CreateFileW(Long(p).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Holder() {
        if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
    }
    // Reads on from where the last Read stopped. The result is cut to the bytes that came, so
    // asking for more than is left gives just the rest, and at the end of the file an empty
    // string.
    std::string Read(DWORD n) {
        std::string s(n, '\0');
        DWORD got = 0;
        ReadFile(H, s.data(), n, &got, nullptr);
        s.resize(got);
        return s;
    }
};

// Replaces a hidden file with a euro sign in its name while a reader has it open, then checks the
// three things a replace must keep or change: the reader's view, the new content and the
// attributes.
TEST(WindowsCommit, AReplaceIsWholeAndKeepsTheAttributes) {
    WideTempDir dir;
    const fs::path target = dir.Path / PathOf("LOGO \xE2\x82\xAC.BBS"), tmp = dir.Path / ".tintcode-1";
    const std::string old = std::string(3000, 'o') + "old end";
    PutFile(target, old);
    PutFile(tmp, "new text");
    SetFileAttributesW(Long(target).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    // Read back rather than taken from the constants, so the later comparison is with what the
    // file system really holds.
    const DWORD attributes = GetFileAttributesW(Long(target).c_str());
    {
        // A reader that has the old file open reads it to its end, whole:
        // the name was given to the new file, the old one left as it was.
        Holder reader(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        ASSERT_NE(reader.H, INVALID_HANDLE_VALUE);
        const std::string first = reader.Read(1000);
        const Failure why = win::CommitTmp(Long(tmp), Long(target), true, attributes);
        ASSERT_TRUE(why.Ok()) << Reason(why);
        // The old text is 3007 bytes: 1000 were read before the commit and the other 2007 must
        // come after it. Had the new text been written over the old file, the reader, already at
        // byte 1000, would not get them.
        EXPECT_EQ(first + reader.Read(10000), old);
    }
    EXPECT_EQ(GetFile(target), "new text");
    EXPECT_EQ(GetFileAttributesW(Long(target).c_str()), attributes);
    EXPECT_EQ(Names(dir.Path), std::vector<std::string>{"LOGO \xE2\x82\xAC.BBS"});
}

// No file has the target name yet, so the commit is told there is nothing to replace and gets no
// attributes to carry over. The name is in Cyrillic, and must come back from the listing
// unchanged.
TEST(WindowsCommit, ANewFileIsMovedInPlace) {
    WideTempDir dir;
    const fs::path target = dir.Path / PathOf("\xD0\x9B\xD0\x9E\xD0\x93\xD0\x9E.BBS"), tmp = dir.Path / ".tintcode-2";
    PutFile(tmp, "new text");
    const Failure why = win::CommitTmp(Long(tmp), Long(target), false, 0);
    ASSERT_TRUE(why.Ok()) << Reason(why);
    EXPECT_EQ(GetFile(target), "new text");
    EXPECT_EQ(Names(dir.Path), std::vector<std::string>{NameOf(target.filename())});
}

// Two halves on one pair of files. First the file is held for longer than the 300 ms allowed, and
// the commit fails; then it is let go after 200 ms of 3000, and the commit succeeds. The second
// half uses the same temporary file, so it depends on the refused commit having left it there.
TEST(WindowsCommit, AFileHeldOpenIsTriedForAWhileThenRefused) {
    WideTempDir dir;
    const fs::path target = dir.Path / "LOGO.BBS", tmp = dir.Path / ".tintcode-3";
    PutFile(target, "old text");
    PutFile(tmp, "new text");
    {
        // Held without letting it be replaced: refused after the retries,
        // the old file as it was, the temporary file there for its owner
        // to remove.
        Holder board(target, FILE_SHARE_READ);
        const auto start = std::chrono::steady_clock::now();
        const Failure why =
            win::CommitTmp(Long(tmp), Long(target), true, FILE_ATTRIBUTE_ARCHIVE, std::chrono::milliseconds(300));
        // The bound is 50 ms under the wait asked for, which lets a last try fall a little before
        // the end, yet a commit that gave up at the first refusal would fail here.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
        EXPECT_FALSE(why.Ok());
        EXPECT_FALSE(Reason(why).empty());
    }
    EXPECT_EQ(GetFile(target), "old text");
    EXPECT_EQ(GetFile(tmp), "new text");
    // and nothing else made there by the tries
    EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{".tintcode-3", "LOGO.BBS"}));
    // Let go within the retries: the commit waits for it.
    auto board = std::make_unique<Holder>(target, FILE_SHARE_READ);
    // Ending the Holder closes its handle while CommitTmp is still trying on the main thread. The
    // thread is joined before the test returns, because destroying a std::thread that is still
    // joinable ends the program.
    std::thread lets_go([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        board.reset();
    });
    const Failure why =
        win::CommitTmp(Long(tmp), Long(target), true, FILE_ATTRIBUTE_ARCHIVE, std::chrono::milliseconds(3000));
    lets_go.join();
    EXPECT_TRUE(why.Ok()) << Reason(why);
    EXPECT_EQ(GetFile(target), "new text");
}

// A display file made through the room: opened, written, and committed or
// dropped.
Failure WriteDisplay(const fs::path& name, const std::string& text, bool commit) {
    // The source is written beside the display file on each call, which is why SOURCE.SCR turns up
    // in the folder lists the tests expect.
    const fs::path src = name.parent_path() / "SOURCE.SCR";
    PutFile(src, "screen");
    const Opened source = OpenTextFile(NameOf(src), UpperName(NameOf(src)), Extension::Typed);
    if (!source.Why.Ok()) return source.Why;
    OutFile d;
    // The source's descriptor goes along so that a display file which is the source itself can be
    // told and refused.
    if (Failure why = OpenOutFile(d, NameOf(name), UpperName(NameOf(name)), Extension::Typed, source.File.Num);
        !why.Ok())
        return why;
    // Any failed write is reported as EIO. With commit false the text is fully written and the
    // OutFile then just goes out of scope, which must leave the old display file as it was and no
    // temporary file.
    if (!WriteNow(d.File.Num, text)) return Failure{EIO, {}};
    return commit ? CommitOutFile(d) : Failure{};
}

TEST(WindowsOutFile, CommittedOrDroppedLeavesOneWholeFile) {
    WideTempDir dir;
    // One name with a slash, a backslash and a letter beyond ASCII, so the temporary file has to
    // land in the right folder whichever separator comes last.
    const fs::path bbs = dir.Path / PathOf("\xC3\x84rger/sub\\LOGO.BBS");
    fs::create_directories(dir.Path / PathOf("\xC3\x84rger") / "sub");
    ASSERT_TRUE(WriteDisplay(bbs, "first", true).Ok());
    EXPECT_EQ(GetFile(bbs), "first");
    // The dropped write comes second on purpose: there is then an earlier display file whose
    // content shows whether the drop touched it.
    ASSERT_TRUE(WriteDisplay(bbs, "second, dropped", false).Ok());
    EXPECT_EQ(GetFile(bbs), "first");
    EXPECT_EQ(Names(bbs.parent_path()), (std::vector<std::string>{"LOGO.BBS", "SOURCE.SCR"}));
}

// Each refusal has its own reason text, and the list at the end covers them all together: no
// temporary file, no CON.BBS and no folder named none may have appeared.
TEST(WindowsOutFile, RefusalsLeaveTheFolderAsItWas) {
    WideTempDir dir;
    const fs::path bbs = dir.Path / "LOGO.BBS";
    PutFile(bbs, "old");
    SetFileAttributesW(Long(bbs).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Reason(WriteDisplay(bbs, "new", true)), "Permission denied");
    EXPECT_EQ(GetFile(bbs), "old");
    EXPECT_EQ(Reason(WriteDisplay(dir.Path / "CON.BBS", "new", true)), win::ReservedName);
    EXPECT_EQ(Reason(WriteDisplay(dir.Path / "LOGO.", "new", true)), win::TrailingDot);
    // Here the helper's source and the display file are one and the same file.
    EXPECT_EQ(Reason(WriteDisplay(dir.Path / "SOURCE.SCR", "new", true)), IsTheSource);
    EXPECT_EQ(Reason(WriteDisplay(dir.Path / "none" / "LOGO.BBS", "new", true)), "No such file or directory");
    EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"LOGO.BBS", "SOURCE.SCR"}));
}

TEST(WindowsKeys, NamesThatDifferInCaseAloneAreOnePlace) {
    // The file system takes a/A and \xC3\xA4/\xC3\x84 as one name alike, so
    // two new display files so named are one, and --each converts one
    // screen of the two that would write it. Other names stay apart.
    const auto key = [](const wchar_t* name) {
        // Only Long is filled in, so what tells these places apart is the name.
        Place p;
        p.Long = std::wstring(L"\\\\?\\C:\\art\\") + name;
        return PlaceKey(p);
    };
    EXPECT_EQ(key(L"a.BBS"), key(L"A.BBS"));
    EXPECT_EQ(key(L"\u00E4.BBS"), key(L"\u00C4.BBS"));
    EXPECT_EQ(key(L"\u043F\u0440\u0438.BBS"), key(L"\u041F\u0420\u0418.BBS"));
    // Folding case must not fold accents: U+00E4 pairs with U+00C4, but neither with the plain A
    // nor with U+00C5, the next letter in the table.
    EXPECT_NE(key(L"\u00E4.BBS"), key(L"A.BBS"));
    EXPECT_NE(key(L"\u00E4.BBS"), key(L"\u00C5.BBS"));
}

// Of the five files, one is hidden by its attribute and one by its leading dot, and FOLDER.ANS is
// a folder in spite of its extension. That leaves three names.
TEST(WindowsFolders, ListingLeavesOutHiddenFilesAndFolders) {
    WideTempDir dir;
    for (const char* name : {"B.ANS", "a.ans", "\xC3\x84.ANS", ".DOT.ANS", "HIDDEN.ANS"})
        PutFile(dir.Path / PathOf(name), "x");
    SetFileAttributesW(Long(dir.Path / "HIDDEN.ANS").c_str(), FILE_ATTRIBUTE_HIDDEN);
    fs::create_directory(dir.Path / "FOLDER.ANS");
    const Listing l = ListFolder(NameOf(dir.Path));
    ASSERT_TRUE(l.Why.Ok()) << Reason(l.Why);
    std::vector<std::string> names;
    for (const Listed& e : l.Entries) names.push_back(e.Name);
    // Sorted here so that the test does not depend on the order of the listing. The order is by
    // bytes: B is 0x42, a is 0x61, and the accented name starts with 0xC3.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.ANS", "a.ans", "\xC3\x84.ANS"}));
    EXPECT_EQ(Reason(ListFolder(NameOf(dir.Path / "none")).Why), "No such file or directory");
}

// The programs, as a sysop runs them.
const std::string Screen = "\x1b[1;33mHELLO\x1b[0m\r\nWORLD\r\n";

// The same screen is first converted under a plain name, and that display file is the yardstick:
// the runs with wide names must give the same bytes, so a difference can only come from the
// naming.
TEST(WindowsPrograms, WideNamesInTheSourceTheDestinationAndEachFolders) {
    WideTempDir dir;
    const std::string folder = "\xC3\x84rger \xE2\x82\xAC", screen = "\xD0\x9F\xD1\x80\xD0\xB8.ans";
    fs::create_directory(dir.Path / PathOf(folder));
    PutFile(dir.Path / PathOf(folder) / PathOf(screen), Screen);
    PutFile(dir.Path / "PLAIN.ANS", Screen);
    const WinRun plain = RunWindowsProgram(BuiltProgram("tintcode"), {"PLAIN.ANS"}, dir.Path);
    ASSERT_EQ(plain.Status, 0u) << plain.Out << plain.Err;
    const std::string want = GetFile(dir.Path / "PLAIN.BBS");
    ASSERT_FALSE(want.empty());

    const WinRun r =
        RunWindowsProgram(BuiltProgram("tintcode"), {folder + "/" + screen, folder + "\\\xC3\xB6.bbs"}, dir.Path);
    EXPECT_EQ(r.Status, 0u) << r.Out << r.Err;
    // Names shown in capitals: the ASCII letters.
    EXPECT_NE(r.Out.find("\xC3\x84RGER \xE2\x82\xAC/\xD0\x9F\xD1\x80\xD0\xB8.ANS"), std::string::npos) << r.Out;
    // Only the ASCII letters of a new name are made capitals: the typed .bbs becomes .BBS, while
    // the small o with its two dots stays small.
    EXPECT_EQ(GetFile(dir.Path / PathOf(folder) / PathOf("\xC3\xB6.BBS")), want);

    // With no destination named, the display file goes beside its screen and takes the screen's
    // name, here Cyrillic small letters with .BBS after them.
    const WinRun each = RunWindowsProgram(BuiltProgram("tintcode"), {"--each", folder}, dir.Path);
    EXPECT_EQ(each.Status, 0u) << each.Out << each.Err;
    EXPECT_EQ(GetFile(dir.Path / PathOf(folder) / PathOf("\xD0\x9F\xD1\x80\xD0\xB8.BBS")), want) << each.Out;
}

// The source is typed with both separators and in small letters, though the file is LOGO.ANS. The
// destination is an existing folder, so the display file goes into it under the screen's name.
TEST(WindowsPrograms, BothSeparatorsAndAFolderDestination) {
    WideTempDir dir;
    fs::create_directories(dir.Path / "art" / "in");
    fs::create_directory(dir.Path / "out");
    PutFile(dir.Path / "art" / "in" / "LOGO.ANS", Screen);
    const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), {"art\\in/logo.ans", "out"}, dir.Path);
    EXPECT_EQ(r.Status, 0u) << r.Out << r.Err;
    EXPECT_EQ(Names(dir.Path / "out"), std::vector<std::string>{"LOGO.BBS"}) << r.Out;
    const WinRun view = RunWindowsProgram(BuiltProgram("tintview"), {"out\\LOGO.BBS"}, dir.Path);
    EXPECT_EQ(view.Status, 0u) << view.Out << view.Err;
    // HELLO is written in one colour, so no escape sequence splits the word in the output.
    EXPECT_NE(view.Out.find("HELLO"), std::string::npos) << view.Out;
}

TEST(WindowsPrograms, BackslashesEndFoldersAsSlashesDoAndAreKept) {
    // Each run in a fresh folder holding sub/LOGO.ANS and sub/out: the
    // line the run says, and the display files it leaves.
    const struct {
        std::vector<std::string> Words;
        // In these rows 0 is a conversion, 1 a source that could not be opened and 2 a destination
        // that was refused.
        unsigned long Status;
        // Looked for anywhere in the output. Names appear in capitals but with the separators as
        // they were typed, which is how the rows tell a kept backslash from one turned into a
        // slash.
        std::string Said;
        // Compared in full and in order, capitals before small letters, so LOGO.BBS stands before
        // out. An empty InOut means the folder must have stayed empty.
        std::vector<std::string> InSub, InOut;
    } rows[] = {
        {{"sub\\logo.ans", "sub\\out\\"},
         0,
         "SUB\\LOGO.ANS successfully converted to SUB\\OUT\\LOGO.BBS\r\n",
         {"LOGO.ANS", "out"},
         {"LOGO.BBS"}},
        {{"sub\\logo.ans", "sub\\out"},
         0,
         "SUB\\LOGO.ANS successfully converted to SUB\\OUT\\LOGO.BBS\r\n",
         {"LOGO.ANS", "out"},
         {"LOGO.BBS"}},
        {{"sub/logo.ans", "sub/out"},
         0,
         "SUB/LOGO.ANS successfully converted to SUB/OUT/LOGO.BBS\r\n",
         {"LOGO.ANS", "out"},
         {"LOGO.BBS"}},
        {{"sub\\logo.ans"},
         0,
         "SUB\\LOGO.ANS successfully converted to SUB\\LOGO.BBS\r\n",
         {"LOGO.ANS", "LOGO.BBS", "out"},
         {}},
        // A missing folder is a folder still, whichever ends it.
        {{"sub\\logo.ans", "sub\\none\\"},
         2,
         "error opening file SUB\\NONE\\\r\nNo such file or directory\r\n",
         {"LOGO.ANS", "out"},
         {}},
        {{"sub\\logo.ans", "sub/none/"},
         2,
         "error opening file SUB/NONE/\r\nNo such file or directory\r\n",
         {"LOGO.ANS", "out"},
         {}},
        // A file named as a folder is none, and a source is a file.
        {{"sub\\logo.ans", "sub\\logo.ans\\"},
         2,
         "error opening file SUB\\LOGO.ANS\\\r\nNot a directory\r\n",
         {"LOGO.ANS", "out"},
         {}},
        {{"sub\\logo.ans", "sub/logo.ans/"},
         2,
         "error opening file SUB/LOGO.ANS/\r\nNot a directory\r\n",
         {"LOGO.ANS", "out"},
         {}},
        {{"sub\\logo.ans\\"},
         1,
         "error opening file SUB\\LOGO.ANS\\\r\nNo such file or directory\r\n",
         {"LOGO.ANS", "out"},
         {}},
        {{"--each", "sub\\", "--to", "sub\\out\\"},
         0,
         "SUB\\LOGO.ANS successfully converted to SUB\\OUT\\LOGO.BBS\r\n",
         {"LOGO.ANS", "out"},
         {"LOGO.BBS"}},
        {{"--each", "sub\\", "--to", "sub\\out"},
         0,
         "SUB\\LOGO.ANS successfully converted to SUB\\OUT\\LOGO.BBS\r\n",
         {"LOGO.ANS", "out"},
         {"LOGO.BBS"}},
    };
    for (const auto& row : rows) {
        WideTempDir dir;
        fs::create_directories(dir.Path / "sub" / "out");
        PutFile(dir.Path / "sub" / "LOGO.ANS", Screen);
        const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), row.Words, dir.Path);
        // The words are joined only to name the failing row in the messages.
        std::string words;
        for (const std::string& word : row.Words) words += word + ' ';
        EXPECT_EQ(r.Status, row.Status) << words << ": " << r.Out;
        EXPECT_NE(r.Out.find(row.Said), std::string::npos) << words << ": " << r.Out;
        EXPECT_EQ(Names(dir.Path / "sub"), row.InSub) << words;
        EXPECT_EQ(Names(dir.Path / "sub" / "out"), row.InOut) << words;
    }
}

TEST(WindowsPrograms, NamesInTheLongFormWorkAsShortOnesDo) {
    // Each run in a fresh folder holding sub/LOGO.ANS and sub/out, named
    // from the drive in the \\?\ form (with either separator): where the
    // display file goes.
    const struct {
        std::vector<std::string> Words;  // $ is the folder's long name
        std::vector<std::string> InSub, InOut;
    } rows[] = {
        {{"$\\sub\\logo.ans"}, {"LOGO.ANS", "LOGO.BBS", "out"}, {}},
        {{"$/sub/logo.ans"}, {"LOGO.ANS", "LOGO.BBS", "out"}, {}},
        {{"$\\sub\\logo.ans", "$\\sub\\out"}, {"LOGO.ANS", "out"}, {"LOGO.BBS"}},
        {{"--each", "$\\sub"}, {"LOGO.ANS", "LOGO.BBS", "out"}, {}},
        {{"--each", "sub", "--to", "$\\sub\\out\\"}, {"LOGO.ANS", "out"}, {"LOGO.BBS"}},
    };
    for (const auto& row : rows) {
        WideTempDir dir;
        fs::create_directories(dir.Path / "sub" / "out");
        PutFile(dir.Path / "sub" / "LOGO.ANS", Screen);
        // The long form needs the full path from the drive, so a relative temporary path is made
        // absolute first.
        std::string folder = NameOf(fs::absolute(dir.Path));
        // Windows does not turn slashes into backslashes in a name that starts with \\?\, so the
        // folder part must hold backslashes already.
        std::replace(folder.begin(), folder.end(), '/', '\\');
        std::vector<std::string> words;
        for (std::string word : row.Words) {
            if (word.starts_with('$')) word = (word[1] == '/' ? "//?/" : "\\\\?\\") + folder + word.substr(1);
            words.push_back(word);
        }
        const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), words, dir.Path);
        EXPECT_EQ(r.Status, 0u) << words.back() << ": " << r.Out;
        EXPECT_EQ(Names(dir.Path / "sub"), row.InSub) << words.back() << ": " << r.Out;
        EXPECT_EQ(Names(dir.Path / "sub" / "out"), row.InOut) << words.back();
    }
}

TEST(WindowsPrograms, ADriveAloneIsItsCurrentFolder) {
    // D: is the current folder on D, not its root: the display file goes
    // in the working folder, named D:NAME.
    for (const bool each : {false, true}) {
        WideTempDir dir;
        fs::create_directory(dir.Path / "sub");
        PutFile(dir.Path / "sub" / "LOGO.ANS", Screen);
        // The first two characters, such as C:, are the whole drive word. The check on the colon
        // stops the test where the temporary folder is not on a lettered drive.
        const std::string drive = NameOf(fs::absolute(dir.Path)).substr(0, 2);
        ASSERT_EQ(drive[1], ':');
        // The drive is tried both as the plain destination and as the folder after --to, and the
        // two must behave alike.
        const std::vector<std::string> words = each ? std::vector<std::string>{"--each", "sub", "--to", drive}
                                                    : std::vector<std::string>{"sub/logo.ans", drive};
        const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), words, dir.Path);
        EXPECT_EQ(r.Status, 0u) << r.Out;
        // No separator may follow the colon: with drive C: the name shown is C:LOGO.BBS, since
        // C:\LOGO.BBS would be a file in the root.
        EXPECT_NE(r.Out.find("converted to " + UpperName(drive) + "LOGO.BBS\r\n"), std::string::npos) << r.Out;
        EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"LOGO.BBS", "sub"})) << r.Out;
        // Checked before the next run, which does put a display file in sub.
        EXPECT_EQ(Names(dir.Path / "sub"), std::vector<std::string>{"LOGO.ANS"}) << r.Out;
        // and the screens listed there are named in it too
        const WinRun listed = RunWindowsProgram(BuiltProgram("tintcode"), {"--each", drive}, dir.Path / "sub");
        EXPECT_EQ(listed.Status, 0u) << listed.Out;
        // This run starts in sub, so the same drive word now means that folder, both for the
        // screens found and for the display files made.
        EXPECT_NE(listed.Out.find(UpperName(drive) + "LOGO.ANS successfully converted to " + UpperName(drive) +
                                  "LOGO.BBS\r\n"),
                  std::string::npos)
            << listed.Out;
        EXPECT_EQ(Names(dir.Path / "sub"), (std::vector<std::string>{"LOGO.ANS", "LOGO.BBS"})) << listed.Out;
    }
}

TEST(WindowsPrograms, WildcardsAreExpandedAsAShellWould) {
    // No shell on Windows expands them: the program does, in the folder
    // named too; a pattern that matches nothing stays a name.
    WideTempDir dir;
    fs::create_directory(dir.Path / "art");
    for (const char* name : {"a.ans", "B.ANS", "art/c.ans", "art/d.txt"}) PutFile(dir.Path / name, Screen);
    // *.ans takes a.ans and also B.ANS, since case does not count, and art\* takes c.ans and
    // d.txt. Each gives a display file in its own folder, with the extension replaced: d.txt
    // becomes D.BBS.
    const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), {"--each", "*.ans", "art\\*"}, dir.Path);
    EXPECT_EQ(r.Status, 0u) << r.Out;
    EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"A.BBS", "B.ANS", "B.BBS", "a.ans", "art"})) << r.Out;
    EXPECT_EQ(Names(dir.Path / "art"), (std::vector<std::string>{"C.BBS", "D.BBS", "c.ans", "d.txt"})) << r.Out;
    const WinRun none = RunWindowsProgram(BuiltProgram("tintcode"), {"--each", "z*.ans"}, dir.Path);
    // The unmatched pattern goes on as an ordinary source name, so it ends as a source that cannot
    // be opened, status 1, and is shown in capitals.
    EXPECT_EQ(none.Status, 1u) << none.Out;
    EXPECT_NE(none.Out.find("error opening file Z*.ANS"), std::string::npos) << none.Out;
}

// The names refused are devices with and without an extension, names ending in a dot or a space,
// and names with a colon past the drive position. All rows share one folder, because none of them
// may change it.
TEST(WindowsPrograms, ReservedNamesTrailingDotsAndReadOnlyFilesRefused) {
    WideTempDir dir;
    PutFile(dir.Path / "LOGO.ANS", Screen);
    PutFile(dir.Path / "KEPT.BBS", "old");
    SetFileAttributesW(Long(dir.Path / "KEPT.BBS").c_str(), FILE_ATTRIBUTE_READONLY);
    const struct {
        std::vector<std::string> Words;
        // 2 where the display file's name is refused, 1 for the row whose source is the reserved
        // name.
        unsigned long Status;
        std::string Reason;
    } rows[] = {
        {{"LOGO.ANS", "con.bbs"}, 2, std::string(win::ReservedName)},
        {{"LOGO.ANS", "LPT1"}, 2, std::string(win::ReservedName)},
        {{"LOGO.ANS", "LOGO."}, 2, std::string(win::TrailingDot)},
        {{"LOGO.ANS", "LOGO.BBS "}, 2, std::string(win::TrailingDot)},
        {{"LOGO.ANS", "ab:c"}, 2, std::string(win::StreamName)},
        {{"LOGO.ANS", "LOGO.BBS:x"}, 2, std::string(win::StreamName)},
        {{"nul.scr", "LOGO.BBS"}, 1, std::string(win::ReservedName)},
        {{"LOGO.ANS", "KEPT.BBS"}, 2, "Permission denied"},
    };
    for (const auto& row : rows) {
        const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), row.Words, dir.Path);
        EXPECT_EQ(r.Status, row.Status) << row.Words[1] << ": " << r.Out;
        EXPECT_NE(r.Out.find(row.Reason), std::string::npos) << row.Words[1] << ": " << r.Out;
    }
    EXPECT_EQ(GetFile(dir.Path / "KEPT.BBS"), "old");
    // Checked once after all the rows: any file that a refused run had made would still be there.
    EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"KEPT.BBS", "LOGO.ANS"}));
}

// The same promise as the direct commit test, now through the whole program, with the display
// file's name taken from the source because no destination is given.
TEST(WindowsPrograms, AReplacedDisplayFileKeepsItsAttributes) {
    WideTempDir dir;
    PutFile(dir.Path / "LOGO.ANS", Screen);
    PutFile(dir.Path / "LOGO.BBS", "old");
    SetFileAttributesW(Long(dir.Path / "LOGO.BBS").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), {"LOGO.ANS"}, dir.Path);
    EXPECT_EQ(r.Status, 0u) << r.Out << r.Err;
    EXPECT_NE(GetFile(dir.Path / "LOGO.BBS"), "old");
    EXPECT_EQ(GetFileAttributesW(Long(dir.Path / "LOGO.BBS").c_str()),
              DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
    EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"LOGO.ANS", "LOGO.BBS"}));
}

TEST(WindowsPrograms, AReplacedDisplayFileKeepsTheNameItsFolderHolds) {
    // Whatever case the display file's name is typed in, the file there
    // keeps its own name (and attributes); a new one is made in capitals.
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    const struct {
        std::string Old;  // the display file there, empty for none
        DWORD Attributes;
        // After is the exact list of names in art. For the row typed as MENU.bbs over Menu.Bbs it
        // holds Menu.Bbs, the spelling already on the disk.
        std::vector<std::string> Words, After;
    } rows[] = {
        {"art/menu.bbs", FILE_ATTRIBUTE_ARCHIVE, {"art/menu.ans"}, {"menu.ans", "menu.bbs"}},
        {"art/MENU.BBS", hidden, {"art/menu.ans"}, {"MENU.BBS", "menu.ans"}},
        {"art/Menu.Bbs", FILE_ATTRIBUTE_ARCHIVE, {"art\\menu.ans", "art\\MENU.bbs"}, {"Menu.Bbs", "menu.ans"}},
        {"art/menu.bbs", FILE_ATTRIBUTE_ARCHIVE, {"--each", "art"}, {"menu.ans", "menu.bbs"}},
        {"art/menu.bbs", FILE_ATTRIBUTE_ARCHIVE, {"art/menu.ans", "art"}, {"menu.ans", "menu.bbs"}},
        {"", 0, {"art/menu.ans"}, {"MENU.BBS", "menu.ans"}},
    };
    for (const auto& row : rows) {
        WideTempDir dir;
        fs::create_directory(dir.Path / "art");
        PutFile(dir.Path / "art" / "menu.ans", Screen);
        if (!row.Old.empty()) {
            PutFile(dir.Path / PathOf(row.Old), "old");
            SetFileAttributesW(Long(dir.Path / PathOf(row.Old)).c_str(), row.Attributes);
        }
        const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), row.Words, dir.Path);
        EXPECT_EQ(r.Status, 0u) << row.Old << ": " << r.Out << r.Err;
        // Only the listing can show this. Opening the file would work with any spelling, as the
        // file system does not tell case apart.
        EXPECT_EQ(Names(dir.Path / "art"), row.After) << row.Old << ": " << r.Out;
        // Without an earlier file there is no content or attribute to compare, and the list of
        // names has said all there is.
        if (row.Old.empty()) continue;
        EXPECT_NE(GetFile(dir.Path / PathOf(row.Old)), "old") << row.Old;
        EXPECT_EQ(GetFileAttributesW(Long(dir.Path / PathOf(row.Old)).c_str()), row.Attributes) << row.Old;
    }
}

// Output opened in text mode would turn each \r\n into \r\r\n, so a doubled carriage return is the
// sign to look for in what both programs print and in the display file.
TEST(WindowsPrograms, RedirectedOutputHasOneCarriageReturnPerLine) {
    WideTempDir dir;
    PutFile(dir.Path / "LOGO.ANS", Screen);
    const WinRun code = RunWindowsProgram(BuiltProgram("tintcode"), {"LOGO.ANS"}, dir.Path);
    const WinRun view = RunWindowsProgram(BuiltProgram("tintview"), {"LOGO.BBS"}, dir.Path);
    for (const std::string& out : {code.Out, view.Out, GetFile(dir.Path / "LOGO.BBS")}) {
        // Asked first, because output with no line end at all would pass the next check for
        // nothing.
        EXPECT_NE(out.find("\r\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("\r\r"), std::string::npos) << out;
    }
}

TEST(WindowsPrograms, AbsentStandardStreamsAreNul) {
    WideTempDir dir;
    PutFile(dir.Path / "LOGO.ANS", Screen);
    // Started without standard streams, the program has nowhere to report to, so the exit status
    // and the display file are what the test goes by.
    const WinRun r = RunWindowsProgram(BuiltProgram("tintcode"), {"LOGO.ANS"}, dir.Path, Streams::Absent);
    EXPECT_EQ(r.Status, 0u);
    EXPECT_FALSE(GetFile(dir.Path / "LOGO.BBS").empty());
}

}  // namespace
}  // namespace tint
