// tintview: writes a display file to standard output with every colour code
// expanded into an ANSI colour sequence.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <new>
#include <string>

#include "descriptor.h"
#include "expand.h"
#include "filename.h"
#include "textfile.h"

using namespace tint;

static TextWriter Out(STDOUT_FILENO);
// Outlives main's locals: the out-of-memory message names it after they are gone.
static std::string SrcFile;

// What only standard error can carry: the trouble is with standard output.
static void Complain(std::string_view text) {
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
        // nothing is left to tell
    }
}

// Standard output is where the text goes; when writing it fails, standard
// error is the only place left to say so. A closed pipe ends quietly.
static int Exit(int status) {
    if (!FlushText(Out)) {
        if (Out.Error != EPIPE) {
            Complain("error writing standard output\n");
        }
        return 3;
    }
    return status;
}

// True when standard output is the regular file fd reads: the output would
// grow under the reading for ever.
static bool IsStandardOutput(int fd) {
    struct stat in, out;
    return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && fstat(fd, &in) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

int main(int argc, char** argv) try {
    OpenStandardDescriptors();
    if (argc < 2) {
        WriteText(Out,
                  "\nTINTVIEW v1.0\n"
                  "\nUsage: TINTVIEW SrcFile[.src]\n"
                  "Where: SrcFile = name of input file (default extension is BBS)\n");
        return Exit(1);
    }

    const std::string SrcTyped = WithDefaultExt(argv[1], ".BBS");
    SrcFile = UpperName(SrcTyped);
    const Fd Source(OpenTextFile(SrcTyped, SrcFile));
    const int SrcFd = Source.Num;
    if (SrcFd < 0) {
        WriteText(Out, "error opening file " + SrcFile + "\n");
        return Exit(2);
    }
    if (IsStandardOutput(SrcFd)) {
        Complain("input file " + SrcFile + " is standard output\n");
        return Exit(2);
    }

    TextReader SrcFPtr(SrcFd);
    const ReadStatus status = ExpandStream(SrcFPtr, Out);
    if (status == ReadStatus::Error) {
        WriteText(Out, "error reading file " + SrcFile + "\n");
        return Exit(2);
    }
    WriteText(Out, "\nTINTVIEW v1.0\n");
    return Exit(0);
} catch (const std::bad_alloc&) {
    // The message goes straight out: buffering it could ask for memory
    // again. Short of memory before the name was made, it names the
    // argument.
    if (FlushText(Out)) {
        const std::string_view name = SrcFile.empty() && argc > 1 ? std::string_view(argv[1]) : SrcFile;
        for (std::string_view text : {std::string_view("not enough memory to show "), name, std::string_view("\r\n")})
            if (write(STDOUT_FILENO, text.data(), text.size()) < 0) break;
    }
    return Exit(2);
}
