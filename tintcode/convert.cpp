// The scanner: copies text, hands each ESC [ sequence and control byte to
// its step, and drops carriage returns wherever they stand.
#include "convert.h"

#include <algorithm>

#include "scan.h"

namespace tint {

void StartConversion(Converter& c) {
    c.Color = DefaultColor;
    c.Line = 1;
    c.EOL = true;
    c.LineStart = true;
    c.State = ScanState::Text;
    c.EscAtLineStart = false;
    c.HeadLen = 0;
    c.Parser = {};
    c.Out.Size = 0;
    c.Taken = 0;
    c.Written = 0;
    c.Peak = 0;
    c.Msgs.Size = 0;
    c.OutHighWater = std::size_t{256} << 10;
    c.MsgHighWater = std::size_t{64} << 10;
    for (auto& m : c.Memos) m = {0, 0, 0, 0};  // no key is 0: a sequence has its final byte
}

void EndOfLine(Converter& c) {
    if (c.EOL) {
        WritePending(c);
        ++c.Line;
    }
    c.EOL = true;
}

void Warn(Converter& c, std::string_view text, std::string_view about) {
    Reserve(c.Msgs, text.size() + about.size() + LineEndSize);
    Put(c.Msgs, text.data(), text.size());
    Put(c.Msgs, about.data(), about.size());
    Put(c.Msgs, LineEnd);
}

// The bytes that end a run of text: those below 0x20.
struct ControlBytes {
    static unsigned long long Word(unsigned long long w) { return (w - 0x2020202020202020ULL) & ~w; }
#ifdef __SSE2__
    // SSE2 where there is SSE2; Word is the portable way.
    static int Mask(__m128i v) {
        const __m128i top = _mm_set1_epi8(0x1F);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, top), top));
    }
#endif
};

// Whether the byte at Src is the first of its line: the last byte before
// it that was not a carriage return is a line feed, or there is none.
static bool AtLineStart(const Converter& c, const char* begin, const char* Src) {
    while (Src > begin && Src[-1] == CR) --Src;
    return Src == begin ? c.LineStart : Src[-1] == LF;
}

// How many bytes of the block were taken; notes for the next block
// whether it begins a line.
static std::size_t Done(Converter& c, const char* begin, const char* Src) {
    if (Src > begin) c.LineStart = AtLineStart(c, begin, Src);
    return static_cast<std::size_t>(Src - begin);
}

// A byte in any state but Text; false when it was not consumed.
static bool StateByte(Converter& c, unsigned char b) {
    switch (c.State) {
    case ScanState::Esc:
        if (b == '[') {
            StartSeq(c);
            return true;
        }
        // An ESC that opens no sequence is copied like any control byte.
        PutByte(c.Out, static_cast<char>(ESC));
        c.State = ScanState::Text;
        return false;
    case ScanState::SeqHead:
    case ScanState::SeqColor: return SeqByte(c, b);
    case ScanState::SaveCursor: return SaveCursorByte(c, b);
    case ScanState::CtrlS:
    case ScanState::CtrlU: PairCode(c, b); return true;
    case ScanState::Text: break;
    }
    return false;
}

// The byte-by-byte path: a control byte met in text, or the rest of a
// sequence or pair, until the scanner is back in text. One step appends at
// most MaxStepOutput bytes.
static const char* Steps(Converter& c, const char* begin, const char* Src, const char* end) {
    Reserve(c.Out, MaxStepOutput);
    do {
        const auto b = static_cast<unsigned char>(*Src);
        if (c.State != ScanState::Text) {
            if (b == CR || StateByte(c, b)) ++Src;
            continue;
        }
        switch (b) {
        case CR: break;  // dropped, as the text-file rules have it
        case ESC:
            c.EscAtLineStart = AtLineStart(c, begin, Src);
            c.State = ScanState::Esc;
            break;
        default: CtrlCode(c, b); break;
        }
        ++Src;
    } while (Src < end && c.State != ScanState::Text && c.Msgs.Size < c.MsgHighWater);
    return Src;
}

std::size_t ConvertBlock(Converter& c, std::string_view in) {
    const char* const begin = in.data();
    const char* const end = begin + in.size();
    const char* Src = begin;
    if (c.State != ScanState::Text && Src < end) Src = Steps(c, begin, Src, end);
    if (c.State != ScanState::Text) return Done(c, begin, Src);  // the block ended, or the warnings wait
    // Room for the rest of the block as the fast paths below write it: a
    // text byte as one byte, a line feed as two, a plain colour sequence of
    // three bytes or more as a four-byte colour code. The steps make room
    // for themselves, and the room is made again after them.
    Reserve(c.Out, 2 * static_cast<std::size_t>(end - Src) + MaxStepOutput);
    // Locals: stores of bytes through Dst could otherwise alias these fields
    // and force them to be reloaded every time.
    char* Dst = c.Out.Data + c.Out.Size;
    unsigned Color = c.Color;
    while (Src < end) {
        const auto b = static_cast<unsigned char>(*Src);
        if (b >= 0x20) {
            // A run of printable bytes, the upper half included, goes over whole.
            CopyUntil<ControlBytes>(Src, end, Dst);
            continue;
        }
        if (b == LF) {  // the line feed that ends the line, written as CR LF
            Dst = PutLineEnd(Dst);
            ++Src;
            c.Out.Size = static_cast<std::size_t>(Dst - c.Out.Data);
            EndOfLine(c);
            continue;
        }
        SeqInView seq{8, 0};
        if (b == ESC && end - Src >= 10 && Src[1] == '[') {
            const char* const h = Src + 2;
            if (const std::uint64_t key = QuickKey(h)) {
                if (const Converter::Memo& m = MemoOf(c, key); m.Key == key) {
                    Color = (Color & m.Keep) | m.Set;
                    FormatColorCode(Color, Dst);
                    Dst += ColorCodeSize;
                    Src = h + m.Size;
                    continue;
                }
            }
            seq = FindFinal(h);
            if (seq.Final <= 2 && h[seq.Final] == 'C') {  // cursor forward, the move art makes most
                Dst = PutCursorForward(Dst, CursorCount(reinterpret_cast<const unsigned char*>(h), seq.Final), Color);
                Src = h + seq.Final + 1;
                const auto size = static_cast<std::size_t>(Dst - c.Out.Data);
                if (c.Out.Cap - size < 2 * static_cast<std::size_t>(end - Src) + MaxStepOutput ||
                    size >= c.OutHighWater) {
                    c.Out.Size = size;
                    if (size >= c.OutHighWater) {
                        c.Color = Color;
                        return Done(c, begin, Src);
                    }
                    Reserve(c.Out, 2 * static_cast<std::size_t>(end - Src) + MaxStepOutput);
                    Dst = c.Out.Data + c.Out.Size;
                }
                continue;
            }
        }
        // Every other step writes through c.Out itself.
        c.Out.Size = static_cast<std::size_t>(Dst - c.Out.Data);
        c.Color = Color;
        if (const char F = seq.Final < 8 ? Src[2 + seq.Final] : 0; F != 0 && F != 's') {
            // A sequence wholly in view, read at once. (ESC[s waits for the
            // byte after it: the byte-by-byte path.)
            const char* const h = Src + 2;
            if (F == 'u') c.EscAtLineStart = AtLineStart(c, begin, Src);
            Src = h + seq.Final + 1;
            if (F == 'm') {
                MemoSgr(c, h, seq);
            } else {
                WholeSeq(c, reinterpret_cast<const unsigned char*>(h), seq.Final, static_cast<unsigned char>(F));
            }
        } else {
            Src = Steps(c, begin, Src, end);
        }
        Color = c.Color;
        if (c.Out.Size >= c.OutHighWater || c.Msgs.Size >= c.MsgHighWater)
            return Done(c, begin, Src);  // the caller takes it first
        Reserve(c.Out, 2 * static_cast<std::size_t>(end - Src) + MaxStepOutput);
        Dst = c.Out.Data + c.Out.Size;
    }
    c.Out.Size = static_cast<std::size_t>(Dst - c.Out.Data);
    c.Color = Color;
    return Done(c, begin, Src);
}

void EndConversion(Converter& c) {
    Reserve(c.Out, MaxStepOutput);
    switch (c.State) {
    case ScanState::Text: break;
    case ScanState::Esc: PutByte(c.Out, static_cast<char>(ESC)); break;
    case ScanState::SeqHead:
    case ScanState::SeqColor:
    case ScanState::SaveCursor: EndSeq(c); break;
    case ScanState::CtrlS:
    case ScanState::CtrlU: PairCode(c, 0); break;  // the code byte past the end reads as NUL
    }
    c.State = ScanState::Text;
    WritePending(c);
}

std::size_t FinalBytes(const Converter& c) { return static_cast<std::size_t>(BackLimit(c) - c.Taken); }

Conversion ConvertText(std::string_view text) {
    Converter c;
    StartConversion(c);
    Conversion got;
    auto take = [&got](std::string_view display, std::string_view warnings) {
        got.Display += display;
        got.Warnings += warnings;
    };
    while (!text.empty()) {
        text.remove_prefix(ConvertBlock(c, text));
        TakeOutput(c, take);
    }
    EndConversion(c);
    TakeOutput(c, take);
    return got;
}

}  // namespace tint
