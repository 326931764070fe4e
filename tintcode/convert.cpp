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
    c.Msgs.Size = 0;
    for (auto& m : c.Memos) m = {~std::uint64_t{0}, 0, 0};
}

void EndOfLine(Converter& c) {
    if (c.EOL) {
        WritePending(c);
        ++c.Line;
    }
    c.EOL = true;
    c.LineStart = true;
}

void Warn(Converter& c, std::string_view text, std::string_view about) {
    Reserve(c.Msgs, text.size() + about.size() + LineEndSize);
    Put(c.Msgs, text.data(), text.size());
    Put(c.Msgs, about.data(), about.size());
    Put(c.Msgs, LineEnd);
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

std::size_t ConvertBlock(Converter& c, std::string_view in) {
    const char* const begin = in.data();
    const char* const end = begin + in.size();
    const char* Src = begin;
    while (Src < end) {
        if (c.Out.Size >= OutHighWater || c.Msgs.Size >= MsgHighWater) break;  // the caller takes it first
        // Room for the rest of the block copied as it is, or for one step.
        Reserve(c.Out, static_cast<std::size_t>(end - Src) + MaxStepOutput);
        const auto b = static_cast<unsigned char>(*Src);
        if (c.State != ScanState::Text) {
            if (b == CR || StateByte(c, b)) ++Src;
            continue;
        }
        if (b >= 0x20) {
            // A run of printable bytes, the upper half included, goes over whole.
            const std::size_t run = CopyUntil(Src, end, c.Out.Data + c.Out.Size,
                                              [](unsigned long long w) { return (w - 0x2020202020202020ULL) & ~w; });
            c.Out.Size += run;
            Src += run;
            c.LineStart = false;
            continue;
        }
        ++Src;
        switch (b) {
        case CR: break;  // dropped, as the text-file rules have it
        case ESC:
            c.EscAtLineStart = c.LineStart;
            c.LineStart = false;
            // A sequence wholly in view and plainly a colour change skips
            // the byte-by-byte path: real art is mostly these.
            if (end - Src >= 2 && *Src == '[') {
                if (const std::size_t n = QuickSgr(c, Src + 1, end)) {
                    Src += 1 + n;
                    break;
                }
            }
            c.State = ScanState::Esc;
            break;
        default: CtrlCode(c, b); break;
        }
    }
    return static_cast<std::size_t>(Src - begin);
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

std::size_t FinalBytes(const Converter& c) { return c.Out.Size - std::min(HeldPending(c), BackWindow); }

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
