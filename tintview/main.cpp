// tintview: writes a display file to standard output with every colour code
// expanded into an ANSI colour sequence.
#include <unistd.h>
#include <cerrno>
#include <string>

#include "expand.h"
#include "filename.h"
#include "textfile.h"

using namespace tint;

static TextWriter Out(STDOUT_FILENO);

// Standard output is where the text goes; when writing it fails, standard
// error is the only place left to say so. A closed pipe ends quietly.
static int Exit(int status) {
    if (!FlushText(Out)) {
        if (Out.Error != EPIPE) {
            static constexpr char msg[] = "error writing standard output\n";
            if (write(STDERR_FILENO, msg, sizeof msg - 1) < 0) {
                // nothing is left to tell
            }
        }
        return 3;
    }
    return status;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        WriteText(Out,
                  "\nTINTVIEW v1.0\n"
                  "\nUsage: TINTVIEW SrcFile[.src]\n"
                  "Where: SrcFile = name of input file (default extension is BBS)\n");
        return Exit(1);
    }

    const std::string SrcTyped = WithDefaultExt(argv[1], ".BBS");
    const std::string SrcFile = UpperName(SrcTyped);
    const int SrcFd = OpenTextFile(FindPath(SrcTyped, SrcFile));
    if (SrcFd < 0) {
        WriteText(Out, "error opening file " + SrcFile + "\n");
        return Exit(2);
    }

    TextReader SrcFPtr(SrcFd);
    const ReadStatus status = ExpandStream(SrcFPtr, Out);
    close(SrcFd);
    if (status == ReadStatus::Error) {
        WriteText(Out, "error reading file " + SrcFile + "\n");
        return Exit(2);
    }
    WriteText(Out, "\nTINTVIEW v1.0\n");
    return Exit(0);
}
