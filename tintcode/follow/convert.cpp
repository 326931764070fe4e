// The scanner: one byte at a time, in whatever state the last byte left,
// with carriage returns dropped wherever they stand. Reading this file top
// to bottom gives the whole behaviour; the fast route (fast.cpp) only
// takes over runs that it can show come out the same.
#include "convert.h"

#include <algorithm>
#include <memory>

#include "scan.h"
#include "shown.h"

namespace tint {

FollowTables& ProcessTables() {
    static const std::unique_ptr<FollowTables> tables(new FollowTables);
    return *tables;
}

void StartConversion(Converter& c, bool utf8, bool glyphs) {
    FollowTables& t = ProcessTables();
    c.Pend.Codes = t.Codes;
    c.Memos = t.Memos;
    c.Color = DefaultColor;
    c.Bold = false;
    c.Line = 1;
    c.EOL = true;
    c.Last = Consumed::Nothing;
    c.RowFresh = true;
    c.Unfollowed = false;
    c.WarnedInSeq = false;
    c.Glyphs = glyphs;
    c.Watch = {};
    c.RenderColors = false;
    c.MovedAt = ~std::uint64_t{0};  // no move yet
    c.PageDrawn = false;
    c.PictureEnd = NoPicture;
    c.Scan = {};
    c.Scan.State = ScanState::Text;
    c.Scan.Esc.St = EscState::Ground;
    c.Scan.ColorBefore = DefaultColor;
    c.Parser = {};
    c.Utf8 = utf8;
    c.Dec = {};
    c.Probe = {};
    c.Probe.Not = utf8;  // nothing to look at
    // The pending output keeps the buffer of an earlier conversion.
    c.Pend.Out.Size = 0;
    c.Pend.Handed = 0;
    c.Pend.LastHanded = 0;
    c.Pend.Settled = 0;
    c.Pend.Furthest = 0;
    c.Pend.TokenEnd = 0;
    c.Pend.CodeCount = 0;
    c.Pend.RunStart = 0;
    c.Pend.RunEnd = 0;
    c.Msgs.Size = 0;
    c.OutHighWater = OutHighWaterMark;
    c.MsgHighWater = MsgHighWaterMark;
    c.ReferenceOnly = false;
    c.Scans = BestScan();
    c.SeqWarnCount = 0;
    for (auto& set : t.Memos)
        for (auto& m : set.Way) m = {};  // no key is 0: a sequence has its final byte
}

void EndOfLine(Converter& c) {
    if (c.EOL) {
        SettlePending(c.Pend);
        ++c.Line;
        if (!c.PageDrawn) c.PageDrawn = !c.RowFresh;
        c.RowFresh = true;
    }
    c.EOL = true;
}

void Warn(Converter& c, std::string_view text, std::string_view about) {
    PutWarning(c.Msgs, text, about);
    c.WarnedInSeq = true;
    c.SeqWarnCount = MemoWarnings + 1;
}

void WarnByte(Converter& c, std::string_view text, unsigned char b) {
    PutByteWarning(c.Msgs, text, b);
    c.WarnedInSeq = true;
    const bool param = text == InvalidParam;
    if (c.SeqWarnCount < MemoWarnings && (param || text == InvalidSeq) && b >= 0x20 && b < 0x80) {
        c.SeqWarns[c.SeqWarnCount++] = static_cast<unsigned char>(b | (param ? 0x80 : 0));
    } else {
        c.SeqWarnCount = MemoWarnings + 1;
    }
}

// A byte after an ESC, in a sequence or in a control string, as the escape
// reader finds it; false when it must be scanned again.
static bool EscapeByte(Converter& c, unsigned char b) {
    switch (ReadEscape<ConversionRules>(c.Scan.Esc, b)) {
    case EscEvent::CsiBegan: StartSeq(c); return true;
    case EscEvent::StringBegan: WarnByte(c, InvalidSeq, b); return true;  // dropped whole, up to its end
    case EscEvent::EscEnded:
        c.Scan.State = ScanState::Text;
        if (b == StringTerminator) {  // the end of a control string that was cut short
            WarnByte(c, InvalidSeq, b);
            return true;
        }
        AppendChar(c, ESC);  // an ESC that opens nothing is copied like any control byte
        return false;
    case EscEvent::InterBegan:
    case EscEvent::Param:
    case EscEvent::Inter:
    case EscEvent::Final:
    case EscEvent::Other:
    case EscEvent::Control:
    case EscEvent::Ignored: SeqByte(c, b); return true;
    case EscEvent::Cut:
        // A line feed ends the line as ever. In a sequence, it or an ESC
        // leaves the colour parser's warnings, nothing else.
        EndSeq(c);
        return false;
    case EscEvent::StringByte: return true;
    case EscEvent::StringEnded: c.Scan.State = ScanState::Text; return true;
    case EscEvent::Reread:  // the ESC that ended the string begins what follows
        c.Scan.EscAtLineStart = false;
        return false;
    }
    return true;
}

// One byte in the state the scanner is in, what was consumed before it
// being before; false when the byte was not consumed and must be scanned
// again, in the state this one left.
static bool ScanByte(Converter& c, unsigned char b, Consumed before) {
    switch (c.Scan.State) {
    case ScanState::Text:
        switch (b) {
        case LF:  // the line feed that ends the line, written as CR LF
            ProbeBreak(c.Probe);
            AppendLineEnd(c);
            EndOfLine(c);
            return true;
        case ESC:
            ProbeBreak(c.Probe);
            c.Scan.EscAtLineStart = before != Consumed::Other;
            c.Scan.State = ScanState::Escape;
            StartEscape(c.Scan.Esc);
            return true;
        default:
            if (b < 0x20) {
                ProbeBreak(c.Probe);
                CtrlCode(c, b);
            } else if (b >= 0x80 && c.Utf8) {
                Utf8Lead(c, b, before == Consumed::Nothing);
            } else {
                ProbeText(c, &b, &b + 1);
                AppendChar(c, b);
            }
            return true;
        }
    case ScanState::Escape:
    case ScanState::SeqHead:
    case ScanState::SeqColor: return EscapeByte(c, b);
    case ScanState::SaveCursor: return SaveCursorByte(c, b);
    case ScanState::CtrlS:
    case ScanState::CtrlU: PairCode(c, b); return true;
    case ScanState::Utf8: return Utf8Byte(c, b);
    case ScanState::GlyphNext:
        WatchByteAfter(c.Watch, IsDrawingNext(c, b));
        c.Scan.State = ScanState::Text;
        return false;
    }
    return true;
}

// Once this much output or warnings wait, the caller takes them first.
static bool Waiting(const Converter& c) { return c.Pend.Out.Size >= c.OutHighWater || c.Msgs.Size >= c.MsgHighWater; }

std::size_t ConvertBlock(Converter& c, std::string_view in) {
    const char* const begin = in.data();
    const char* const end = begin + in.size();
    const char* Src = begin;
    while (Src < end) {
        if (HasFastRoute && !c.ReferenceOnly && c.Scan.State == ScanState::Text) {
            const char* const from = Src;
            Src = FastRoute(c, Src, end);
            if (Src == end || (Src != from && Waiting(c))) break;  // else one step at least, whatever waits
        }
        const auto b = static_cast<unsigned char>(*Src);
        Reserve(c.Pend.Out, MaxStepOutput);
        if (b == CR) {
            ++Src;  // dropped, as the text-file rules have it
        } else {
            // What the byte makes of Last, set first, as the byte-order
            // mark puts it back. A byte scanned again comes after a byte of
            // a sequence, a character or a control, which was Other, and
            // sees itself as what came before instead: that differs only
            // for a line feed, which looks at nothing before it.
            const Consumed before = c.Last;
            c.Last = b == LF ? Consumed::LineEnd : Consumed::Other;
            if (ScanByte(c, b, before)) ++Src;
        }
        if (Waiting(c)) break;
    }
    return static_cast<std::size_t>(Src - begin);
}

void EndConversion(Converter& c) {
    Reserve(c.Pend.Out, MaxStepOutput);
    switch (c.Scan.State) {
    case ScanState::Text:
    case ScanState::GlyphNext: break;
    case ScanState::Escape:  // a control string cut short by the end is dropped
        if (c.Scan.Esc.St == EscState::Esc) AppendChar(c, ESC);
        break;
    case ScanState::SeqHead:
    case ScanState::SeqColor:
    case ScanState::SaveCursor: EndSeq(c); break;
    case ScanState::CtrlS:
    case ScanState::CtrlU: PairCode(c, 0); break;  // the code byte past the end reads as NUL
    case ScanState::Utf8: EndUtf8(c); break;
    }
    c.Scan.State = ScanState::Text;
    c.Scan.Esc.St = EscState::Ground;
    SettlePending(c.Pend);
    CheckPicture(c, true);
    if (c.Unfollowed) PutHint(c.Msgs, UnfollowedHint);
    if (c.RenderColors) PutHint(c.Msgs, RenderColorsHint);
    if (c.Watch.MayBeGlyphs) PutHint(c.Msgs, GlyphsHint);
    if (!c.Utf8 && LooksUtf8(c.Probe)) PutHint(c.Msgs, LooksUtf8Hint);
}

std::size_t FinalBytes(const Converter& c) { return static_cast<std::size_t>(BackLimit(c.Pend) - c.Pend.Handed); }

Conversion ConvertText(std::string_view text, const ConvertOptions& opts) {
    Converter c;
    StartConversion(c, opts.Utf8, opts.Glyphs);
    Conversion got;
    auto take = [&got](std::string_view display, std::string_view warnings) {
        got.Display += display;
        AppendLines(got.Warnings, warnings);
    };
    Feed(c, text, take);
    EndConversion(c);
    TakeOutput(c, take);
    return got;
}

}  // namespace tint
