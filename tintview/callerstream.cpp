/*
 * Expands the text read block by block, passes it through the caller's view and sends the result
 * paced to a line. One Run carries the view, the pacer and the failure flag across blocks. Once a
 * send fails, the flag ends the reading and later output is dropped.
 */
#include "callerstream.h"

#include "textfile.h"

namespace tint {

namespace {

struct Run {
    const Line& Out;
    CallerView View;
    Pacer Pace;
    bool Keys;
    bool Failed = false;
    ByteBuf Shown;
};

void Send(Run& r) {
    if (!r.Failed && !SendPaced(r.Pace, r.Out, View(r.Shown))) r.Failed = true;
    // Emptied after a failure too, so unsent bytes do not pile up.
    r.Shown.Size = 0;
}

// The view of expanded text, screen by screen.
void Show(Run& r, std::string_view in) {
    while (!r.Failed) {
        const CallerStop stop = CallerBlock(r.View, in, r.Shown);
        Send(r);
        if (stop == CallerStop::End) return;
        if (stop == CallerStop::Full) continue;  // the same screen goes on
        if (stop == CallerStop::Pause) {
            if (r.Keys && !r.Failed) r.Out.Wait(r.Out.Ctx, Forever);
            // The erase only goes into Shown here; the next turn's Send carries it out.
            EndPause(r.View, r.Shown);
        }
        NewScreen(r.Pace, r.Out.Now(r.Out.Ctx));
    }
}

}  // namespace

ReadStatus CallerStream(TextReader& src, const Line& line, const CallerRun& run) {
    Run r{line, {}, {}, run.Keys, false, {}};
    StartCaller(r.View, run.Actions, run.Show, *run.Values);
    StartPacer(r.Pace, run.Baud, run.Show.Utf8, line.Now(line.Ctx));
    Expander e;
    StartExpansion(e, Route::Fast, FedEncoding(run.Show), run.Show.Ice);
    ByteBuf expanded;
    const auto failed = [&r] { return r.Failed; };
    const ReadStatus status = ReadBlocksUntil(src, failed, [&](std::string_view block) {
        expanded.Size = 0;
        ExpandBlock(e, block, expanded);
        Show(r, View(expanded));
    });
    expanded.Size = 0;
    // The expander's held bytes must pass through the view before EndCaller releases what the view
    // itself holds.
    EndExpansion(e, expanded);
    Show(r, View(expanded));
    EndCaller(r.View, r.Shown);
    Send(r);
    return status;
}

}  // namespace tint
