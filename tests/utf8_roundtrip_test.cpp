// A display file shown in UTF-8 by tintview and read back by tintcode
// --utf8 gives the bytes it held: the two programs share one table.
#include <gtest/gtest.h>

#include "run.h"

TEST(Utf8RoundTrip, EveryByteThatShowsComesBack) {
    const std::string closing = "\r\nTINTVIEW v1.0\r\n";
    TempDir dir;
    for (unsigned b = 0; b < 256; ++b) {
        // these act in a display file: they have no character to show
        switch (b) {
        case 0x00:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case 0x1A:
        case 0x1B: continue;
        default: break;
        }
        const std::string display = std::string("x") + static_cast<char>(b) + "x";
        WriteFile(dir / "IN.BBS", display);
        const RunResult view = RunProgram(TINTVIEW_PATH, {"--utf8", "in"}, dir.Path);
        ASSERT_EQ(view.Status, 0) << b;
        ASSERT_TRUE(view.Out.ends_with(closing)) << b;
        const std::string shown = view.Out.substr(0, view.Out.size() - closing.size());
        // anything else than plain ASCII is at least two bytes of UTF-8
        EXPECT_EQ(shown.size() > 3, b < 0x20 || b >= 0x7F) << b;

        WriteFile(dir / "SHOWN.SCR", shown);
        const RunResult code = RunProgram(TINTCODE_PATH, {"--utf8", "shown", "back"}, dir.Path);
        EXPECT_EQ(code.Status, 0) << b;
        EXPECT_EQ(code.Out, "\r\nTINTCODE v1.2\r\n\r\nSHOWN.SCR successfully converted to BACK.BBS\r\n") << b;
        EXPECT_EQ(ReadFile(dir / "BACK.BBS"), display) << b;
    }
}
