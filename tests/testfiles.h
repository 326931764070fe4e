// Temporary files and pipes for the unit tests, made as each system makes
// them: open to read and write as bytes, never through a text mode.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#endif

// A new file in the temporary folder, its name beginning with prefix: its
// descriptor, and its name in name.
inline int MakeTempFile(const char* prefix, std::string& name) {
    name = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
#ifdef _WIN32
    if (_mktemp_s(name.data(), name.size() + 1) != 0) return -1;
    return _open(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, 0600);
#else
    return mkstemp(name.data());
#endif
}

// A pipe: the read end in fds[0], the write end in fds[1].
inline bool MakePipe(int fds[2]) {
#ifdef _WIN32
    return _pipe(fds, 1 << 16, _O_BINARY) == 0;
#else
    return pipe(fds) == 0;
#endif
}
