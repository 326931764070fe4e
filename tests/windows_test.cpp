// Windows' own rules, run under Wine: the reasons of system errors, the
// names Windows will not keep, UTF-16 and UTF-8, and the long form of names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "windows/winrules.h"

namespace tint::win {
namespace {

// Several Windows codes share one reason: both the missing file and the missing path read "No such
// file or directory", so the mapping cannot be turned back into a code. The texts are compared
// whole, so a change of case or a final stop fails the row.
TEST(WindowsErrors, ReadAsOnLinuxWhereOneMatches) {
    const struct {
        unsigned long Code;
        std::string_view Reason;
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, "No such file or directory"},
        {ERROR_PATH_NOT_FOUND, "No such file or directory"},
        {ERROR_ACCESS_DENIED, "Permission denied"},
        {ERROR_DISK_FULL, "No space left on device"},
        {ERROR_HANDLE_DISK_FULL, "No space left on device"},
        {ERROR_FILE_EXISTS, "File exists"},
        {ERROR_ALREADY_EXISTS, "File exists"},
        {ERROR_DIRECTORY, "Not a directory"},
        {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
        {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
        {ERROR_BROKEN_PIPE, "Broken pipe"},
        {ERROR_WRITE_PROTECT, "Read-only file system"},
    };
    // The code is printed on failure because the reason alone does not tell rows with the same
    // text apart.
    for (const auto& row : rows) EXPECT_EQ(ErrorReason(row.Code), row.Reason) << "error " << row.Code;
}

TEST(WindowsErrors, OthersInTheSystemsEnglishWords) {
    // No C library error says this; the system's message, one line without
    // its full stop (Windows': "The process cannot access the file because
    // it is being used by another process"; Wine's: "Sharing violation").
    const std::string reason = ErrorReason(ERROR_SHARING_VIOLATION);
    // An empty MappedReason marks a code without a Linux counterpart. It shows that the text in
    // reason came by the fallback and not from the mapping.
    EXPECT_TRUE(MappedReason(ERROR_SHARING_VIOLATION).empty());
    EXPECT_TRUE(reason.find("another process") != std::string::npos || reason == "Sharing violation") << reason;
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_NE(reason.back(), '.') << reason;
    // A code outside the mapping must still yield some text, so that a message built from it never
    // ends without a reason.
    EXPECT_FALSE(ErrorReason(0xDEADu).empty());
}

// Each part of a path is judged by itself, so "art/CON/LOGO.BBS" is refused for its folder. A
// device name counts in either case and up to the first dot, with spaces before that dot ignored:
// "Nul.tar.gz" and "con .bbs" are refused, "CONSOLE.BBS" is not. COM and LPT need exactly one
// digit from 1 to 9, so COM0 and COM10 pass. The superscripts one, two and three (C2 B9, C2 B2, C2
// B3) count as digits too, but C2 B4 does not.
TEST(WindowsNames, ReservedNamesAndTrailingDotsAreRefused) {
    const struct {
        std::string_view Name;
        // Empty means the name is accepted. A colon is accepted after a drive letter, even behind
        // a long-form prefix, and "." and ".." are accepted although they end in a dot.
        std::string_view Refusal;
    } rows[] = {
        {"CON", ReservedName},
        {"con.bbs", ReservedName},
        {"Nul.tar.gz", ReservedName},
        {"aux", ReservedName},
        {"PRN.SCR", ReservedName},
        {"COM1", ReservedName},
        {"com9.ans", ReservedName},
        {"LPT5.BBS", ReservedName},
        {"COM\xC2\xB9", ReservedName},
        {"lpt\xC2\xB3.bbs", ReservedName},
        {"COM\xC2\xB2.ANS", ReservedName},
        {"COM\xC2\xB4", {}},
        {"COM1\xC2\xB9", {}},
        {"con .bbs", ReservedName},
        {"art/CON/LOGO.BBS", ReservedName},
        {"C:\\boards\\nul", ReservedName},
        {"LOGO.", TrailingDot},
        {"LOGO ", TrailingDot},
        {"art./LOGO.BBS", TrailingDot},
        {"ab:c", StreamName},
        {"LOGO.BBS:x", StreamName},
        {"art:s/LOGO.BBS", StreamName},
        {"C:\\art\\a:b.BBS", StreamName},
        {"\\\\?\\C:\\art\\a:b", StreamName},
        {"\\\\?\\C:\\art\\LOGO.BBS", {}},
        {"//?/C:/art/LOGO.BBS", {}},
        {"//?/C:/art/a:b", StreamName},
        {"LOGO.BBS", {}},
        {"CONSOLE.BBS", {}},
        {"COM0", {}},
        {"COM10", {}},
        {"LPT", {}},
        {"NULL.SCR", {}},
        {"MYCON.ANS", {}},
        {"../art/./LOGO.BBS", {}},
        {"C:LOGO.BBS", {}},
        {"art\\", {}},
        {".hidden", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(NameRefusal(row.Name), row.Refusal) << row.Name;
}

TEST(WindowsNames, CommandLineWordsKeptAsUtf8) {
    const struct {
        const wchar_t* Wide;
        std::string_view Utf8;
    } rows[] = {
        {L"LOGO.ANS", "LOGO.ANS"},
        {L"\u00C4rger \u20AC.ans", "\xC3\x84rger \xE2\x82\xAC.ans"},
        {L"\u041F\u0440\u0438\u0432\u0435\u0442.scr", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.scr"},
        {L"\U0001F3A8.bbs", "\xF0\x9F\x8E\xA8.bbs"},
        {L"", ""},
    };
    // Both directions are checked, so each row must survive the round trip unchanged. The U+1F3A8
    // row takes two UTF-16 units and four UTF-8 bytes, which a conversion working unit by unit
    // would get wrong.
    for (const auto& row : rows) {
        EXPECT_EQ(Utf8(row.Wide), row.Utf8);
        EXPECT_EQ(Wide(row.Utf8), row.Wide);
    }
    wchar_t word0[] = L"tintcode.exe";
    wchar_t word1[] = L"\u00C4rger \u20AC.ans";
    // Laid out as a wide main receives it: writable words and a closing null, which the count of 2
    // leaves out.
    wchar_t* argv[] = {word0, word1, nullptr};
    const auto words = Utf8Words(2, argv);
    // Stops the test here on a wrong count, since words[1] is read next.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1], "\xC3\x84rger \xE2\x82\xAC.ans");
    // Half a surrogate pair, which UTF-8 cannot hold, becomes U+FFFD.
    EXPECT_EQ(Utf8(std::wstring_view(L"a\xD800"
                                     L"b",
                                     3)),
              "a\xEF\xBF\xBD"
              "b");
}

std::wstring WorkingFolder() {
    // With no buffer the call returns the size including the closing null; the second call returns
    // the length without it, so the resize drops the null. For "C:\art" that is 7, then 6.
    std::wstring cwd(GetCurrentDirectoryW(0, nullptr), L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    // Only a drive's root, such as "C:\", already ends in a backslash; adding another would spoil
    // the expected names.
    if (!cwd.ends_with(L'\\')) cwd += L'\\';
    return cwd;
}

// Slashes are turned and "." and ".." resolved before the prefix goes on, because Windows takes a
// name behind "\\?\" literally. A share's two leading backslashes give way to "\\?\UNC\", and a
// name already in long form gets no second prefix.
TEST(WindowsNames, LongFormIsAbsoluteWithBackslashes) {
    const std::wstring cwd = WorkingFolder();
    EXPECT_EQ(LongPath("art/LOGO.BBS"), L"\\\\?\\" + cwd + L"art\\LOGO.BBS");
    EXPECT_EQ(LongPath("art\\sub/../LOGO.BBS"), L"\\\\?\\" + cwd + L"art\\LOGO.BBS");
    EXPECT_EQ(LongPath("C:/boards/./art/LOGO.BBS"), L"\\\\?\\C:\\boards\\art\\LOGO.BBS");
    EXPECT_EQ(LongPath("\\\\server\\share\\LOGO.BBS"), L"\\\\?\\UNC\\server\\share\\LOGO.BBS");
    EXPECT_EQ(LongPath("\\\\?\\C:\\x"), L"\\\\?\\C:\\x");
    EXPECT_EQ(LongPath("//?/C:/x"), L"\\\\?\\C:\\x");
}

TEST(WindowsNames, NamesLongerThanMaxPathWork) {
    // A folder made in the temporary folder, then folders in it until the
    // name is well beyond MAX_PATH, and a file at the end.
    wchar_t tmp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, tmp), 0u);
    // The process id keeps runs at the same time out of each other's folder.
    std::string base = Utf8(tmp) + "tint-long-" + std::to_string(GetCurrentProcessId());
    std::string name = base;
    ASSERT_TRUE(CreateDirectoryW(LongPath(name).c_str(), nullptr));
    // One slash, 60 letters and a two-byte letter: 63 bytes, but 62 UTF-16 units. Six parts add
    // 378 bytes or 372 units, beyond MAX_PATH by either count.
    const std::string part = "/" + std::string(60, 'd') + "\xC3\x84";
    for (int i = 0; i < 6; ++i) {
        name += part;
        ASSERT_TRUE(CreateDirectoryW(LongPath(name).c_str(), nullptr)) << GetLastError();
    }
    const std::string file = name + "/LOGO.BBS";
    ASSERT_GT(file.size(), std::size_t{MAX_PATH});
    HANDLE h = CreateFileW(LongPath(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << ErrorReason(GetLastError());
    // Opened with no sharing, the file could not be deleted below while this handle was open.
    CloseHandle(h);
    EXPECT_NE(GetFileAttributesW(LongPath(file).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileW(LongPath(file).c_str()));
    // Innermost first, since RemoveDirectoryW takes only empty folders. Each turn cuts one part's
    // bytes off the end, so after six turns name equals base again.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(RemoveDirectoryW(LongPath(name).c_str()));
        name.resize(name.size() - part.size());
    }
    EXPECT_TRUE(RemoveDirectoryW(LongPath(base).c_str()));
}

}  // namespace
}  // namespace tint::win
