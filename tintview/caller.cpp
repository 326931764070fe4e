#include "caller.h"

namespace tint {

CallerAction ActionOf(std::string_view name) {
    if (name == "CLS") return CallerAction::Clear;
    if (name == "BELL") return CallerAction::Bell;
    if (name == "NOSTOP") return CallerAction::NoStop;
    if (name == "NOPAUSE") return CallerAction::NoPause;
    if (name == "PAUSE") return CallerAction::Pause;
    return CallerAction::None;
}

static bool Counts(const void* ctx, std::string_view name) {
    const auto& v = *static_cast<const CallerView*>(ctx);
    return (v.Actions && IsCallerAction(name)) || FindValue(*v.Values, name) != nullptr;
}

void StartCaller(CallerView& v, bool actions, const ShowOptions& show, const TokenValues& values) {
    v.Actions = actions;
    v.Show = show;
    v.Enc = show.Utf8 ? Encoding::Utf8 : Encoding::Cp437;
    v.Values = &values;
    v.Shown.clear();
    for (const TokenValue& t : values.List) v.Shown.push_back(ShownValue(t.Value, v.Enc));
    v.Scan = TokenScan{};
    StartFilter(v.Guard, show);
    v.ClearDue = false;
}

static void PutBytes(ByteBuf& out, std::string_view bytes) {
    if (bytes.empty()) return;  // an empty buffer has no storage to copy to
    Reserve(out, bytes.size());
    Put(out, bytes.data(), bytes.size());
}

// Text of the file: through the guard on a terminal, else as it is.
static void PutText(CallerView& v, std::string_view text, ByteBuf& out) {
    if (v.Show.Screen) {
        FilterBlock(v.Guard, text, out);
    } else {
        PutBytes(out, text);
    }
}

// Bytes of the view's own: what the guard held goes first, as text.
static void PutOwn(CallerView& v, std::string_view bytes, ByteBuf& out) {
    if (v.Show.Screen) EndFilter(v.Guard, out);
    PutBytes(out, bytes);
}

// A value: shown, never acted on. Its bytes are made safe already; in CP437
// on a terminal they go through the guard still, whose rules for the bytes
// 0x80-0x9F the text of the file has too.
static void PutValue(CallerView& v, std::size_t i, ByteBuf& out) {
    const std::string& shown = v.Shown[i];
    if (v.Show.Screen && v.Enc == Encoding::Cp437) {
        EndFilter(v.Guard, out);
        FilterBlock(v.Guard, shown, out);
    } else {
        PutOwn(v, shown, out);
    }
}

CallerStop CallerBlock(CallerView& v, std::string_view& in, ByteBuf& out) {
    if (v.ClearDue) {
        v.ClearDue = false;
        PutOwn(v, ClearSequence, out);
    }
    const TokenNames names{Counts, &v};
    for (;;) {
        const Piece p = NextPiece(v.Scan, in, names);
        if (p.Kind == PieceKind::More) return CallerStop::End;
        if (p.Kind == PieceKind::Text) {
            PutText(v, p.Bytes, out);
            continue;
        }
        switch (v.Actions ? ActionOf(p.Bytes) : CallerAction::None) {
        case CallerAction::Clear: v.ClearDue = true; return CallerStop::Clear;
        case CallerAction::Bell: PutOwn(v, BellSequence, out); continue;
        case CallerAction::NoStop:
        case CallerAction::NoPause: continue;  // the board's own pauses are not shown
        case CallerAction::Pause: PutOwn(v, PausePrompt, out); return CallerStop::Pause;
        case CallerAction::None: break;
        }
        for (std::size_t i = 0; i < v.Values->List.size(); ++i)
            if (v.Values->List[i].Name == p.Bytes) PutValue(v, i, out);
        if (out.Size >= OutLimit) return CallerStop::Full;
    }
}

void EndPause(CallerView& v, ByteBuf& out) { PutOwn(v, PauseErase, out); }

void EndCaller(CallerView& v, ByteBuf& out) {
    if (v.ClearDue) {
        v.ClearDue = false;
        PutOwn(v, ClearSequence, out);
    }
    PutText(v, EndPieces(v.Scan), out);
    if (v.Show.Screen) EndFilter(v.Guard, out);
}

}  // namespace tint
