// The display file written to a temporary file beside it, which replaces
// it only once it is complete, on Windows: ReplaceFileW for a file there
// already (it keeps the old file's security descriptor), MoveFileExW for a
// new one.
#include <cerrno>

#include "winroom.h"

namespace tint {

static constexpr wchar_t TmpPrefix[] = L".tintcode-";

// The temporary file an event removes. Set and cleared only with the
// events held off, so the handler never sees a name half made or already
// put in place. Fixed room: the handler must not allocate.
static constexpr std::size_t TmpRoom = 32768;
static wchar_t TmpName[TmpRoom];
static volatile bool TmpSet = false;

static void RemoveTmp() {
    // The writer is stopped, its handle still open: the file, made to be
    // shared for removal, goes when the process ends.
    if (TmpSet) DeleteFileW(TmpName);
}

void RemoveTmpOnEndingEvents() { TidyOnEndingEvents(RemoveTmp, WriteEvents::Left); }

// The random part of a temporary name.
static std::wstring RandomPart() {
    static unsigned long long state = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    state = state * 6364136223846793005ULL + static_cast<unsigned long long>(now.QuadPart) + GetCurrentProcessId() +
            1442695040888963407ULL;
    static constexpr wchar_t Chars[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::wstring part;
    for (int i = 0; i < 8; ++i) part += Chars[(state >> (8 * i)) % (std::size(Chars) - 1)];
    return part;
}

static constexpr int TmpNameTries = 100;

// Makes the temporary file in the display file's folder.
static Failure MakeTmp(OutFile& d) {
    const std::wstring folder = d.Where.Long.substr(0, d.Where.Long.find_last_of(L'\\') + 1);
    for (int tries = 0; tries < TmpNameTries; ++tries) {
        const std::wstring name = folder + TmpPrefix + RandomPart();
        if (name.size() >= TmpRoom) return Failure{ENAMETOOLONG, {}};
        EventMask old;
        BlockEvents(old);
        // Shared for removal, so that an event's handler can remove it while
        // the writer, stopped, still holds it.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD err = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            d.TmpLong = name;
            d.Tmp = win::Utf8(name);
            std::copy(name.begin(), name.end(), TmpName);
            TmpName[name.size()] = L'\0';
            TmpSet = true;
        }
        UnblockEvents(old);
        if (h != INVALID_HANDLE_VALUE) {
            d.File.Reset(win::DescriptorOf(h));
            return d.File.Num >= 0 ? Failure{} : Failure{EMFILE, {}};
        }
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return Failure{win::ErrorCode(err), {}};
    }
    return Failure{EEXIST, {}};
}

Failure OpenOutFile(OutFile& d, std::string_view typed, std::string_view upper, Extension ext, int source,
                    Backslashes how) {
    const FileQuery src = Identify(source);
    if (!src.Why.Ok()) return src.Why;
    d.Where = Place{};
    if (const Failure no = FindFile(typed, upper, ext, d.Where, how); !no.Ok()) return no;
    if (!d.Where.Exists) {
        // Found out now rather than by the commit, after all the reading.
        const std::size_t last = d.Where.Long.size() - d.Where.Long.find_last_of(L'\\') - 1;
        if (last > 255) return Failure{ENAMETOOLONG, {}};
        return MakeTmp(d);
    }
    if ((d.Where.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Failure{EISDIR, {}};
    // Refused as on Linux, whoever runs the program (Wine lets root write
    // a read-only file).
    if ((d.Where.Attributes & FILE_ATTRIBUTE_READONLY) != 0) return Failure{EACCES, {}};
    HANDLE h = CreateFileW(d.Where.Long.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        // A board holds it and lets no one read it: it is no source of
        // ours (that is open to all), and the commit waits for the board.
        d.Replaces = true;
        d.Attributes = d.Where.Attributes;
        return MakeTmp(d);
    }
    if (h == INVALID_HANDLE_VALUE) return win::LastFailure();
    const FileQuery old = win::InfoOf(h);
    if (old.Why.Ok() && old.Info.Kind == FileKind::Regular && src.Info.Kind == FileKind::Regular &&
        old.Info.Id == src.Info.Id) {
        CloseHandle(h);
        return Failure{0, IsTheSource};
    }
    if (old.Why.Ok() && old.Info.Kind != FileKind::Regular) {
        // A device or a pipe: written in place.
        CloseHandle(h);
        h = CreateFileW(d.Where.Long.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return win::LastFailure();
        d.File.Reset(win::DescriptorOf(h));
        return d.File.Num >= 0 ? Failure{} : Failure{EMFILE, {}};
    }
    d.Replaces = true;
    d.Attributes = d.Where.Attributes;
    d.Old.Reset(win::DescriptorOf(h));
    d.Same.FdNum = d.Old.Num;
    return MakeTmp(d);
}

// Closes the file and removes the temporary file, if any.
static void Discard(OutFile& d) {
    d.File.Reset();
    d.Old.Reset();
    if (d.Tmp.empty()) return;
    EventMask old;
    BlockEvents(old);
    DeleteFileW(d.TmpLong.c_str());
    TmpSet = false;
    d.Tmp.clear();
    d.TmpLong.clear();
    UnblockEvents(old);
}

OutFile::~OutFile() { Discard(*this); }

namespace win {

// The attributes a file's owner may give it, which a replacing file keeps.
static constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether another program holds the file open without letting it be
// removed, which a replace must do: asked first, as Wine's ReplaceFileW
// leaves a file of its own in the folder every time it fails so.
static bool HeldFromRemoval(const std::wstring& target) {
    HANDLE h = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

Failure CommitTmp(const std::wstring& tmp, const std::wstring& target, bool replaces, DWORD attributes,
                  std::chrono::milliseconds retry) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const bool held = replaces && HeldFromRemoval(target);
        const bool done =
            !held &&
            (replaces
                 ? ReplaceFileW(target.c_str(), tmp.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) != 0
                 : MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0);
        if (done) {
            const DWORD kept = attributes & KeptAttributes;
            if (replaces) (void)SetFileAttributesW(target.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
            return {};
        }
        const DWORD err = held ? ERROR_SHARING_VIOLATION : GetLastError();
        // Another program holds the display file open, not letting it be
        // replaced (a board showing it): tried again for a while.
        if ((err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION && err != ERROR_UNABLE_TO_REMOVE_REPLACED) ||
            GetTickCount64() - start >= static_cast<ULONGLONG>(retry.count()))
            return Failure{ErrorCode(err), {}};
        Sleep(50);
    }
}

}  // namespace win

Failure CommitOutFile(OutFile& d) {
    if (!d.Tmp.empty() && d.Replaces && WroteTheSame(d.Same)) {
        Discard(d);
        return {};
    }
    d.Old.Reset();  // let go of the replaced file before it is replaced
    const Failure closing = CloseChecked(d.File.Release());
    if (d.Tmp.empty()) return closing;
    if (!closing.Ok()) {
        Discard(d);
        return closing;
    }
    // Held off while the file goes in place: an event then waits for the
    // commit (at most the retries' second), so it finds one file or the other.
    EventMask old;
    BlockEvents(old);
    const Failure why = win::CommitTmp(d.TmpLong, d.Where.Long, d.Replaces, d.Attributes);
    if (why.Ok()) {
        TmpSet = false;
        d.Tmp.clear();
        d.TmpLong.clear();
    }
    UnblockEvents(old);
    if (!why.Ok()) Discard(d);
    return why;
}

}  // namespace tint
