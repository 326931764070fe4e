// The default conversion, which follows the screen's bytes as they come:
// text copied, colour sequences as colour codes, control bytes as macros.
//
// The converter is a state machine fed in blocks of any size: bytes in,
// display-file bytes (already in their CR LF form) and messages out,
// with no file inside. What crosses from one block to the next is the state
// below: the machines a Converter holds (scanner, colour parser, UTF-8
// decoder, UTF-8 probe, pending line) and the process's tables of codes and
// sequences. Where a block ends makes no difference to the result.
// FollowStream, at the end, is the loop that runs it between a reader and
// two writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytebuf.h"
#include "conversion.h"
#include "escape.h"
#include "macros.h"
#include "utf8.h"

namespace tint {

// Where the scanner stands between two bytes.
enum class ScanState : unsigned char {
    Text,        // plain text: bytes are copied, control bytes are macros
    Escape,      // after an ESC, or in a control string: the escape reader has it
    SeqHead,     // in a sequence, holding its first bytes while a fixed form may still match
    SeqColor,    // in a sequence that the colour parser reads
    SaveCursor,  // after ESC[s: a line feed next joins this line with the next
    GlyphNext,   // after Ctrl-B or Ctrl-C right after a drawing character: the next byte says if it drew
    CtrlS,       // after Ctrl-S or Ctrl-U: the code byte comes next
    CtrlU,
    Utf8,  // inside a UTF-8 character of a screen read as UTF-8
};

// Where the colour parser stands in an SGR sequence.
enum class ParamState : unsigned char {
    Start,     // a parameter begins
    Number,    // reading a parameter's digits
    ExtSel,    // after 38; or 48;: 5 (palette index) or 2 (red, green, blue)
    ExtIndex,  // reading the palette index
    ExtR,      // reading red, green and blue
    ExtG,
    ExtB,
    Skip,  // after an unrecognised parameter: on to the final byte
};

struct ColorParser {
    ParamState St;
    bool First;               // no parameter read yet: ESC[m is the reset
    bool Digits;              // the number being read has a digit
    bool ExtFg;               // 38 (foreground) rather than 48
    bool Bold;                // Bold as the sequence has it so far
    bool BoldFromInput;       // ... still as it was before the sequence: no 0 or 1 yet
    bool BrightFromBold;      // the bright bit is Bold's from before the sequence, as a 30-37 or 39 set it
    unsigned char FirstByte;  // first byte of the parameter, shown by its warning
    unsigned Num;             // the number being read, stopped at a bound
    unsigned R, G;
    // The sequence's effect so far, made the colour only when it ends
    // in m: Color & Keep | Set.
    unsigned Keep, Set;
};

// The bytes held after the bracket while a fixed form may match: the
// longest fixed form is a row and column of three digits each, "999;999".
inline constexpr unsigned MaxHead = 7;

// The bytes of a colour sequence kept for asking how --render reads it,
// once it has warned: longer ones are not asked about.
inline constexpr unsigned MaxSeqKept = 128;

// Where the colour codes of the output stand, for cursor back to step over
// them. CodeKeep entries hold every code within BackWindow bytes of the
// end. The fast route notes codes with no check: it starts with room for
// CodeRoom more, as it takes at most FastSpan bytes at a time and a code
// needs one and a half of them at least (ESC[C makes two). Twice that room
// makes the trimming back to CodeKeep rare.
inline constexpr std::size_t BackWindow = std::size_t{64} << 10;
inline constexpr std::size_t CodeKeep = BackWindow / 4;
inline constexpr std::size_t CodeRoom = std::size_t{8} << 10;
inline constexpr std::size_t FastSpan = CodeRoom * 3 / 2;
inline constexpr std::size_t CodeCap = CodeKeep + 2 * CodeRoom;

// Display bytes wait for the caller once this much of them is ready (the
// converter's OutHighWater, which tests make small).
inline constexpr std::size_t OutHighWaterMark = std::size_t{256} << 10;

// The fast route's memo: MemoSets sets of MemoWays entries, a set chosen by
// the top MemoBits bits of a key's hash, 32 KiB in all. Twice as many sets
// read fewer of today's screens' sequences again (each screen brings a
// palette of its own), but cost more peak memory than the table itself.
inline constexpr unsigned MemoBits = 9;
inline constexpr unsigned MemoShift = 64 - MemoBits;
inline constexpr std::size_t MemoSets = std::size_t{1} << MemoBits;
inline constexpr std::size_t MemoWays = 2;
static_assert((~std::uint64_t{0} >> MemoShift) == MemoSets - 1,
              "a hash shifted by MemoShift picks one of MemoSets sets");

// The effects of recent sequences, by their bytes (the fast route's, which
// says how they are kept).
inline constexpr std::size_t MemoKeyBytes = 16;
// The most warnings a remembered sequence gives.
inline constexpr unsigned MemoWarnings = 2;
enum class MemoKind : unsigned char {
    Color,        // a colour sequence that gave no warning: Keep and Set
    Forward,      // a cursor forward: Spaces its spaces (sixteen at most), the colour kept
    LongForward,  // one of more than sixteen: for the fast route's general step
    Warned,       // a sequence the colour parser read, with its warnings
};
struct SeqMemo {
    std::uint64_t Key[2];  // the bytes after the bracket, final byte included, zeros after
    // A colour sequence's effect on the colour.
    std::uint16_t Keep;
    std::uint16_t Set[2];
    unsigned char Length;  // the whole sequence's bytes, ESC and bracket included
    MemoKind Kind;
    // Of a Warned one: how many warnings, MemoWroteCode when it wrote a
    // colour code; and each warning as SeqWarns has it.
    unsigned char Warns;
    unsigned char Warn[MemoWarnings];
    // What a Color or Forward one writes, as lengths rather than a kind:
    // Lead bytes (a forward's code of the default colour, none for a
    // colour), Spaces spaces, then the code of the colour after it; Codes
    // of them noted (1 or 2). A forward keeps the whole colour.
    unsigned char Lead;
    std::uint16_t Spaces;
    unsigned char Codes;
};
static_assert(sizeof(SeqMemo) == 32, "two ways of a set in one cache line");
inline constexpr unsigned char MemoWroteCode = 0x80;
struct SeqMemoSet {
    SeqMemo Way[MemoWays];  // the one found or made last first
};

// The converter's large tables, too big for the stack: one set in the
// process, on the heap, made by the first conversion and used by each
// after it (one conversion runs at a time). StartConversion clears what
// it needs of them.
struct FollowTables {
    std::uint64_t Codes[CodeCap];
    SeqMemoSet Memos[MemoSets];
};

// The process's tables, made on the first call; throws std::bad_alloc
// when there is no memory for them, and tries again on the next call.
FollowTables& ProcessTables();

// The scanner's place between two bytes, and what it holds of the
// sequence it is in.
struct Scanner {
    ScanState State;
    EscReader Esc;                // in the Escape, SeqHead and SeqColor states: where the escape syntax stands
    bool EscAtLineStart;          // the sequence's ESC was the first byte of its line
    unsigned char Head[MaxHead];  // bytes after the bracket held back, while a fixed form may match
    unsigned HeadLen;
    // A colour sequence longer than the held bytes: its bytes so far, and
    // the colour before it.
    unsigned char SeqKept[MaxSeqKept];
    unsigned SeqKeptLen;
    unsigned ColorBefore;
    bool BoldBefore;
};

// Display-file bytes not yet handed over, and the notes cursor back reads.
// The pending output is Out's tail after Settled, which cursor back may
// still take back, up to BackWindow bytes behind the furthest the output
// has reached. All offsets count bytes from the start of the output.
struct PendingLine {
    ByteBuf Out;
    std::uint64_t Handed;    // bytes handed to the caller so far
    char LastHanded;         // the last of them
    std::uint64_t Settled;   // end of the display text no cursor back may take back
    std::uint64_t Furthest;  // furthest end of the output before a cursor back
    std::uint64_t TokenEnd;  // end of the last macro token, where cursor back stops
    // Where the latest colour codes start, from the oldest on: CodeCap
    // entries, in the process's FollowTables.
    std::uint64_t* Codes;
    std::size_t CodeCount;
    // Output that the last cursor back left as colour codes alone.
    std::uint64_t RunStart, RunEnd;
};

// What the last byte consumed was, carriage returns aside, for the two
// rules that look back at it: restore cursor at the start of a line, and
// the byte-order mark before any other byte.
enum class Consumed : unsigned char {
    Nothing,  // no byte yet
    LineEnd,  // a line feed, or the byte-order mark, which leaves no trace
    Other,
};

// The conversion: the colour and line it stands at, and its machines.
struct Converter {
    unsigned Color;    // current colour attribute, always 0x00-0xFF
    bool Bold;         // bright was set by parameter 1: a later 30-37 or 39 keeps it
    long Line;         // number of the display-file line being built
    bool EOL;          // the next line feed ends the line and writes the pending output;
                       // cleared by the line feed after ESC[s, which joins the line to the next
    Consumed Last;     // what the last byte consumed was
    bool RowFresh;     // no character yet on the line being built
    bool Unfollowed;   // the screen moved the cursor in a way the display file cannot carry
    bool WarnedInSeq;  // a warning was given since the sequence being read began (every warning sets it)

    // Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U as pictures: with Glyphs they are
    // copied as other control bytes are; without, it is noted whether one
    // stood where art draws a picture.
    bool Glyphs;
    GlyphWatch Watch;
    std::uint64_t MovedAt;  // the end of the output after the last cursor move or positioning
    // A row with a character on it has ended since the page began; and the
    // end of the last Ctrl-B or Ctrl-C token written after a character, while
    // what follows it may still make it a picture among characters (NoPicture
    // when there is none).
    bool PageDrawn;
    std::uint64_t PictureEnd;
    // An m sequence warned about, and --render reads it to another colour.
    bool RenderColors;

    Scanner Scan;
    ColorParser Parser;
    bool Utf8;  // the screen is read as UTF-8, by Dec
    Utf8Decoder Dec;
    // A screen read as bytes: the look at whether its text is UTF-8, with
    // its own place in the character it is in (Looks: a whole multi-byte
    // character was seen; Not: a byte that is not valid UTF-8).
    Utf8Probe Probe;
    PendingLine Pend;

    ByteBuf Msgs;  // the messages (warnings.h): the hints come last
    // Output waits for the caller once this much of it is ready; tests and
    // fuzzers make them small.
    std::size_t OutHighWater, MsgHighWater;
    // Tests and fuzzers: every byte through the byte-by-byte scanner, and
    // no fast path anywhere (the look for UTF-8 takes a byte at a time too).
    bool ReferenceOnly;
    // How the fast route finds its stops: the best way the machine has,
    // unless a test chooses another that it can run (CanScan).
    ScanPath Scans;

    // The warnings since SeqWarnCount was last set to 0, for the fast
    // route's memo: each the byte it is about, with bit 7 set for an
    // invalid parameter rather than an invalid sequence. Past MemoWarnings,
    // or after a warning of another kind, the count is MemoWarnings + 1.
    unsigned char SeqWarns[MemoWarnings];
    unsigned SeqWarnCount;
    // Where the fast route's steps began, in memory rather than in a
    // register, for the rare step that looks back.
    const char* StepsFrom;

    // The fast route's memo of sequences: MemoSets sets, in the process's
    // FollowTables.
    SeqMemoSet* Memos;
};
// A converter is small enough for any stack: what is large is in the
// process's FollowTables.
static_assert(sizeof(Converter) <= 1024, "a large table in Converter belongs in FollowTables");

inline constexpr std::uint64_t NoPicture = ~std::uint64_t{0};

// A screen not read with Glyphs: whether the first character after the
// last Ctrl-B or Ctrl-C token makes it a picture among characters
// (control.cpp), once there is one: before output is handed over or a
// cursor back can take it back, and at the end.
void CheckPicture(Converter& c, bool end);

// Starts a conversion, with the process's tables (so it may throw
// std::bad_alloc); utf8: the screen is UTF-8, each character becomes
// its CP437 byte; glyphs: Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U are pictures,
// not macros.
void StartConversion(Converter& c, bool utf8 = false, bool glyphs = false);

// Converts bytes from the front of in; returns how many it took. It stops
// early once enough output is waiting: take it, then call again with the
// rest.
std::size_t ConvertBlock(Converter& c, std::string_view in);

// The end of the input: finishes what the last bytes left open and writes
// out all that is pending.
void EndConversion(Converter& c);

// Bytes of Out that no cursor back can take back any more. Cursor back
// reaches at most BackWindow bytes behind the furthest end the output has
// had, so that a line of any length needs no more memory than that; where
// the input is cut makes no difference to it.
std::size_t FinalBytes(const Converter& c);

// Hands over the final display bytes and the warnings, and forgets them.
// take(display, warnings) is called with the two pieces.
template <typename Take>
void TakeOutput(Converter& c, Take take) {
    const std::size_t n = FinalBytes(c);
    CheckPicture(c, false);
    take(std::string_view(c.Pend.Out.Data, n), View(c.Msgs));
    if (n > 0) c.Pend.LastHanded = c.Pend.Out.Data[n - 1];
    Drop(c.Pend.Out, n);
    c.Pend.Handed += n;
    c.Msgs.Size = 0;
}

// Converts all of in, handing the output to take as it becomes final.
template <typename Take>
void Feed(Converter& c, std::string_view in, Take take) {
    while (!in.empty()) {
        in.remove_prefix(ConvertBlock(c, in));
        TakeOutput(c, take);
    }
}

// The default conversion of all that src delivers, for ConvertStream.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus FollowStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts);

// The whole conversion of a screen text.
Conversion ConvertText(std::string_view text, const ConvertOptions& opts = {});

}  // namespace tint
