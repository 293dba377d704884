/*
 * Checks the result window's slide animation and its result list. A ResultSlide is built from a
 * work area, a width, a height, an auto-close flag and a count of seconds. RunSlide drives it by
 * calling OnSlideTick while SlideTimerOn holds and records each Y, so each case can trace the
 * rise, the rest and the sink. OnAutoCloseTick and OnCloseRequest are called between runs to start
 * the sink, and AckOnClose reports what the last button chose. ResultListRows and ResultCellText
 * are checked for row order and for how cells are cut.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notify/result_slide.h"

namespace lw {
namespace {

// The area is left, top, right, bottom, as the cases below show: X is right minus width minus 10,
// so 1280 - 480 - 10 = 790, and the start Y is bottom plus 10, so 770 + 10 = 780.
constexpr SlideArea kArea{0, 0, 1280, 770};

// Ticks the slide timer while it runs; the Y of every move, and whether it ended in a close.
struct SlideRun {
    std::vector<int> ys;
    bool closed = false;
};
// The guard of 1000 ticks keeps a slide whose timer never stops from hanging the run. The Y after
// a Close is not recorded, so ys holds only real moves.
SlideRun RunSlide(ResultSlide& slide) {
    SlideRun run;
    for (int guard = 0; slide.SlideTimerOn() && guard < 1000; ++guard) {
        if (slide.OnSlideTick() == SlideAction::Close) {
            run.closed = true;
            break;
        }
        run.ys.push_back(slide.Y());
    }
    return run;
}

TEST(ResultSlide, StartsBelowTheBottomTenPixelsFromTheRight) {
    struct Case {
        SlideArea area;
        int width, x, y;
    };
    // Every expected X and Y comes from the area's right and bottom edges, never from its left or
    // top. The second case only moves the bottom, and the third only moves the right edge.
    const Case cases[] = {
        {kArea, 480, 790, 780},
        {{0, 30, 1280, 800}, 480, 790, 810},    // task bar at the top
        {{200, 0, 1480, 770}, 480, 990, 780},   // area not at the screen's left
    };
    for (const Case& c : cases) {
        // The arguments are area, width, height 230, no automatic close and 60 seconds. The slide
        // starts with its timer on, still sliding in.
        ResultSlide slide(c.area, c.width, 230, false, 60);
        EXPECT_EQ(slide.X(), c.x);
        EXPECT_EQ(slide.Y(), c.y);
        EXPECT_TRUE(slide.SlideTimerOn());
        EXPECT_FALSE(slide.SlidingOut());
        EXPECT_FALSE(slide.AckOnClose());
    }
}

TEST(ResultSlide, RisesTwentyPerTickAndStopsAtTheFirstPositionAtOrAboveBottomMinusHeight) {
    struct Case {
        int height, finalY, moves;
    };
    // Start at 780; the rise stops once Y <= 770 - h, the stopping tick moving to the same Y.
    const Case cases[] = {{230, 540, 13}, {231, 520, 14}, {249, 520, 14}, {0, 760, 2}};
    for (const Case& c : cases) {
        ResultSlide slide(kArea, 480, c.height, false, 60);
        SlideRun run = RunSlide(slide);
        ASSERT_FALSE(run.closed) << c.height;
        ASSERT_EQ(static_cast<int>(run.ys.size()), c.moves) << c.height;
        // The last two Y values are equal, so the 20-pixel step is checked on every pair except
        // the final one.
        for (std::size_t i = 0; i + 2 < run.ys.size(); ++i) EXPECT_EQ(run.ys[i] - run.ys[i + 1], 20);
        EXPECT_EQ(run.ys.back(), c.finalY);
        EXPECT_EQ(run.ys[run.ys.size() - 2], c.finalY);
        // SlidingOut is already true once the rise stops, so the next run started by a close sinks
        // instead of rising.
        EXPECT_TRUE(slide.SlidingOut());
        EXPECT_EQ(slide.X(), 790);
    }
}

TEST(ResultSlide, SinksTenPerTickUntilBelowTheBottomThenCloses) {
    ResultSlide slide(kArea, 480, 230, false, 60);
    RunSlide(slide);  // in, at 540
    // Dismiss returns false: it starts the sink but asks for no acknowledgement.
    EXPECT_FALSE(slide.OnCloseRequest(CloseRequest::Dismiss));
    SlideRun out = RunSlide(slide);
    EXPECT_TRUE(out.closed);
    // From 540 in steps of 10: 550, 560 and so on up to 780 is (780 - 550) / 10 + 1 = 24 moves.
    // The tick after Y has passed the bottom of 770 returns Close instead of moving.
    ASSERT_EQ(out.ys.size(), 24u);  // 550 ... 780, then the close
    EXPECT_EQ(out.ys.front(), 550);
    EXPECT_EQ(out.ys.back(), 780);
    EXPECT_FALSE(slide.SlideTimerOn());
}

TEST(ResultSlide, AutomaticCloseStartsSlidingOutOnTheTickAfterCloseSeconds) {
    ResultSlide slide(kArea, 480, 230, true, 3);
    EXPECT_TRUE(slide.AutoCloseTimerOn());
    RunSlide(slide);
    // With 3 seconds, ticks 1 to 3 leave the window resting. Only the fourth tick, the one after
    // the count has run out, starts the sink.
    for (int tick = 1; tick <= 3; ++tick) {
        slide.OnAutoCloseTick();
        EXPECT_FALSE(slide.SlideTimerOn()) << tick;
    }
    slide.OnAutoCloseTick();
    EXPECT_TRUE(slide.SlideTimerOn());
    EXPECT_FALSE(slide.AutoCloseTimerOn());
    EXPECT_TRUE(RunSlide(slide).closed);
    EXPECT_FALSE(slide.AckOnClose());

    // With automatic close off, the auto-close timer never starts, and any number of auto-close
    // ticks leave the window where it rests.
    ResultSlide manual(kArea, 480, 230, false, 0);
    EXPECT_FALSE(manual.AutoCloseTimerOn());
    RunSlide(manual);
    for (int tick = 0; tick < 100; ++tick) manual.OnAutoCloseTick();
    EXPECT_FALSE(manual.SlideTimerOn());
}

TEST(ResultSlide, AutomaticCloseWhileSlidingInSinksFromWhereTheWindowIs) {
    // With 0 seconds, the very first auto-close tick starts the sink.
    ResultSlide slide(kArea, 480, 230, true, 0);
    slide.OnSlideTick();
    // Two rising moves: 780 - 20 - 20 = 740.
    slide.OnSlideTick();  // at 740
    slide.OnAutoCloseTick();
    SlideRun run = RunSlide(slide);
    EXPECT_TRUE(run.closed);
    ASSERT_FALSE(run.ys.empty());
    // The sink starts from the current 740 and not from the resting 540, so its first step lands
    // on 750.
    EXPECT_EQ(run.ys.front(), 750);
}

TEST(ResultSlide, CloseRequestWhileSlidingInOnlyLetsTheSlideFinish) {
    for (CloseRequest request : {CloseRequest::Dismiss, CloseRequest::Clear, CloseRequest::Escape}) {
        ResultSlide slide(kArea, 480, 230, false, 60);
        slide.OnSlideTick();
        // Only Clear returns true, matching AckOnClose below. A request made while rising is held:
        // the rise still ends at 540 without closing, and the timer stops as after any rise.
        EXPECT_EQ(slide.OnCloseRequest(request), request == CloseRequest::Clear);
        SlideRun run = RunSlide(slide);
        EXPECT_FALSE(run.closed);
        EXPECT_EQ(slide.Y(), 540);
        EXPECT_FALSE(slide.SlideTimerOn());
        EXPECT_EQ(slide.AckOnClose(), request == CloseRequest::Clear);
        // The next request closes it.
        slide.OnCloseRequest(CloseRequest::Escape);
        EXPECT_TRUE(RunSlide(slide).closed);
    }
}

TEST(ResultSlide, AcknowledgementFollowsTheLastButton) {
    struct Case {
        std::vector<CloseRequest> requests;
        bool ack;
    };
    using R = CloseRequest;
    // Clear sets acknowledgement and Dismiss clears it. Escape leaves the earlier choice in place,
    // so Clear followed by Escape still acknowledges.
    const Case cases[] = {
        {{R::Dismiss}, false},       {{R::Clear}, true},           {{R::Escape}, false},
        {{R::Clear, R::Escape}, true}, {{R::Clear, R::Dismiss}, false}, {{R::Dismiss, R::Clear}, true},
    };
    for (const Case& c : cases) {
        ResultSlide slide(kArea, 480, 230, false, 60);
        RunSlide(slide);
        for (CloseRequest r : c.requests) slide.OnCloseRequest(r);
        EXPECT_EQ(slide.AckOnClose(), c.ack);
        EXPECT_TRUE(RunSlide(slide).closed);
    }
}

TEST(ResultList, RowsNewestFirst) {
    const std::vector<ReceivedMail> rows = {
        {"10:00  仕事", "一通目", "a@example.jp"},
        {"", "タイムアウトエラー", "RETR"},
        {"10:05  自宅", "三通目", "c@example.jp"},
    };
    // The rows come back in reverse order of the input, each keeping its three columns, and an
    // error row with an empty first column is handled like any other.
    auto list = ResultListRows(rows);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0][0], "10:05  自宅");
    EXPECT_EQ(list[0][1], "三通目");
    EXPECT_EQ(list[0][2], "c@example.jp");
    EXPECT_EQ(list[1][1], "タイムアウトエラー");
    EXPECT_EQ(list[2][0], "10:00  仕事");
    EXPECT_TRUE(ResultListRows({}).empty());
}

TEST(ResultList, CellsAreCutTo511BytesAtACharacterBoundary) {
    const std::string kanji = "漢";  // two bytes
    struct Case {
        std::string text;
        std::size_t size;
    };
    // 509 ASCII bytes plus the two-byte character fill exactly 511 bytes, so only the "b" is cut.
    // 300 two-byte characters are 600 bytes, of which 255 whole characters, 510 bytes, fit.
    const Case cases[] = {
        {std::string(511, 'a'), 511},
        {std::string(600, 'a'), 511},
        {std::string(509, 'a') + kanji + "b", 511},
        {std::string(510, 'a') + kanji, 510},  // the character would straddle the limit
        {[&] { std::string s; for (int i = 0; i < 300; ++i) s += kanji; return s; }(), 510},
        {"", 0},
    };
    for (const Case& c : cases) {
        std::string cell = ResultCellText(c.text);
        EXPECT_EQ(cell.size(), c.size);
        EXPECT_EQ(cell, c.text.substr(0, c.size));
    }
    // Each of the three columns is cut on its own, so each one ends at 511 bytes.
    auto list = ResultListRows({{std::string(700, 'x'), std::string(700, 'y'), std::string(700, 'z')}});
    for (const std::string& cell : list[0]) EXPECT_EQ(cell.size(), 511u);
}

}  // namespace
}  // namespace lw
