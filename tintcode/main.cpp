// tintcode: converts a screen file (ANSI sequences and control-code macros)
// into a display file of colour codes and macro tokens.
#include <unistd.h>
#include <csignal>
#include <new>
#include <string>

#include "convert.h"
#include "descriptor.h"
#include "filename.h"
#include "outfile.h"
#include "textfile.h"

using namespace tint;

static TextWriter Out(STDOUT_FILENO, 4096);  // standard output, under the same CR LF rule as files
// Outlives main's locals: the out-of-memory message names it after they are gone.
static std::string SrcFile;

static void Say(std::string_view text) { WriteText(Out, text); }

// Writes straight to standard output, for when there is no memory left
// to buffer with.
static void SayNow(std::string_view text) {
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) {
        // lost, as any message into a closed pipe is
    }
}

static int Exit(int status) {
    FlushText(Out);
    return status;
}

int main(int argc, char** argv) try {
    OpenStandardDescriptors();
    // A display file on a pipe whose reader has gone, or past a file-size
    // limit, is a write that fails and is reported, not a silent death; a
    // closed pipe on standard output just loses the messages.
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    RemoveTmpOnSignals();
    Say("\nTINTCODE v1.2\n");
    if (argc != 2 && argc != 3) {
        Say("\nUsage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
            "Where: SrcFile = name of input file (default extension is SCR)\n"
            "       DstFile = name of output file (default extension is BBS)\n");
        return Exit(1);
    }

    // Names: upper-cased for the messages and the same-name check; the
    // typed spelling, extended alike, helps find the file on disk.
    const std::string SrcTyped = WithDefaultExt(argv[1], ".SCR");
    SrcFile = UpperName(SrcTyped);
    const std::string DstTyped = argc == 2 ? SwapExt(SrcTyped, ".BBS") : WithDefaultExt(argv[2], ".BBS");
    const std::string DstFile = UpperName(DstTyped);

    const std::string Equal = "Error: Destination filename equal to Source filename\n";
    if (SrcFile == DstFile) {
        Say(Equal);
        return Exit(2);
    }

    const Fd Source(OpenTextFile(SrcTyped, SrcFile));
    const int SrcFd = Source.Num;
    if (SrcFd < 0) {
        Say("error opening file " + SrcFile + "\n");
        return Exit(1);
    }
    OutFile Dst;
    if (!OpenOutFile(Dst, DstTyped, DstFile, SrcFd)) {
        Say(Dst.IsSource ? Equal : "error opening file " + DstFile + "\n");
        return Exit(2);
    }

    // The messages so far go out first, in case the display file is
    // standard output too.
    FlushText(Out);
    TextReader SrcFPtr(SrcFd);
    SrcFPtr.StripSauce = true;  // the record describes the file; it is no part of the screen
    TextWriter DstFPtr(Dst.File.Num);
    const ReadStatus status = ConvertStream(SrcFPtr, DstFPtr, Out);

    if (status == ReadStatus::Error) {
        Say("error reading file " + SrcFile + "\n");
        return Exit(1);
    }
    if (!FlushText(DstFPtr) || !CommitOutFile(Dst)) {
        Say("error writing file " + DstFile + "\n");
        return Exit(2);
    }
    Say("\n" + SrcFile + " successfully converted to " + DstFile + "\n");
    return Exit(0);
} catch (const std::bad_alloc&) {
    // By now the run's owners have freed its buffers and removed the
    // temporary file. The message goes straight out: buffering it could
    // ask for memory again. Short of memory before the names were made,
    // it names the argument.
    FlushText(Out);
    SayNow("not enough memory to convert ");
    SayNow(SrcFile.empty() && argc > 1 ? std::string_view(argv[1]) : std::string_view(SrcFile));
    SayNow("\r\n");
    return Exit(1);
}
