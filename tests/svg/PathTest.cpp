// Path data: every command, the reflections of S and T, arcs, and error recovery.
#include <gtest/gtest.h>

#include <cmath>

#include "Flatten.h"
#include "Path.h"

namespace svg {
namespace {

Path ParseD(const char* d) {
    Path p;
    EXPECT_TRUE(ParsePathData(d, 1 << 20, &p));
    return p;
}

void ExpectPoint(Point got, float x, float y, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-3) << what;
    EXPECT_NEAR(got.y, y, 1e-3) << what;
}

TEST(PathData, AbsoluteAndRelativeCommandsReachTheSameEndPoints) {
    struct Case {
        const char* d;
        Point end;
        size_t verbs;
    };
    const Case kCases[] = {
        {"M10 10 L20 20", {20, 20}, 2},
        {"m10 10 l10 10", {20, 20}, 2},
        {"M10 10 20 20 30 10", {30, 10}, 3},  // Implicit lineto after moveto.
        {"m10 10 10 10 10 -10", {30, 10}, 3},
        {"M0 0 H15 V5", {15, 5}, 3},
        {"M1 1 h15 v5", {16, 6}, 3},
        {"M0 0 C1 1 2 2 3 3", {3, 3}, 2},
        {"M1 1 c1 1 2 2 3 3", {4, 4}, 2},
        {"M0 0 Q5 5 10 0", {10, 0}, 2},
        {"M0 0 q5 5 10 0 t10 0", {20, 0}, 3},
        {"M0,0L1-1", {1, -1}, 2},
        {"M.5.5l.5.5", {1, 1}, 2},
        {"M0 0 L10 0 L10 10 Z l5 5", {5, 5}, 5},  // After z the current point is the start.
    };
    for (const Case& c : kCases) {
        const Path p = ParseD(c.d);
        ASSERT_FALSE(p.points.empty()) << c.d;
        ExpectPoint(p.points.back(), c.end.x, c.end.y, c.d);
        EXPECT_EQ(p.verbs.size(), c.verbs) << c.d;
    }
}

TEST(PathData, SmoothCurvesReflectOnlyAfterTheirOwnKind) {
    // S after C reflects the second control point about the current point.
    Path p = ParseD("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    ASSERT_EQ(p.points.size(), 7u);
    ExpectPoint(p.points[4], 10, -10, "S after C");
    // S after a line uses the current point.
    p = ParseD("M0 0 L10 0 S20 10 20 0");
    ExpectPoint(p.points[2], 10, 0, "S after L");
    // T after Q reflects the quadratic control point: Q(5,10) then T gives control (15,-10).
    p = ParseD("M0 0 Q5 10 10 0 T20 0");
    // Cubic form of the second quad: c1 = p0 + 2/3 (q - p0).
    ExpectPoint(p.points[4], 10 + 2.0f / 3 * 5, 2.0f / 3 * -10, "T after Q");
    // T after C does not reflect: the control point is the current point, a straight line.
    p = ParseD("M0 0 C0 10 10 10 10 0 T20 0");
    ExpectPoint(p.points[4], 10, 0, "T after C");
    // T after T keeps reflecting.
    p = ParseD("M0 0 Q5 10 10 0 T20 0 T30 0");
    ExpectPoint(p.points[7], 20 + 2.0f / 3 * 5, 2.0f / 3 * 10, "T after T");
}

TEST(PathData, ArcsFollowTheFlagsAndGrowTooSmallRadii) {
    // Half circle from (0,0) to (20,0), radius 10: sweep 1 goes through (10,-10) in y-down space
    // when... check via bounds instead of orientation-specific points.
    Box b = ParseD("M0 0 A10 10 0 0 1 20 0").Bounds();
    EXPECT_NEAR(b.y0, -10, 1e-3);
    EXPECT_NEAR(b.y1, 0, 1e-3);
    b = ParseD("M0 0 A10 10 0 0 0 20 0").Bounds();
    EXPECT_NEAR(b.y1, 10, 1e-3);
    // Radius 1 is too small for a 20-wide chord: scaled up to 10, the same half circle.
    b = ParseD("M0 0 A1 1 0 0 1 20 0").Bounds();
    EXPECT_NEAR(b.y0, -10, 1e-3);
    // Large-arc flag with a radius larger than needed: the long way round.
    b = ParseD("M0 0 A20 20 0 1 1 20 0").Bounds();
    EXPECT_NEAR(b.Height(), 20 + std::sqrt(400.0f - 100.0f), 1e-2);
    // Compact flags run into the numbers.
    Path p = ParseD("M0 0 a10 10 0 0120 0");
    ExpectPoint(p.points.back(), 20, 0, "compact flags");
    // A zero radius is a straight line; equal end points draw nothing.
    p = ParseD("M0 0 A0 5 0 0 1 20 0");
    EXPECT_EQ(p.verbs.back(), Path::kLine);
    p = ParseD("M0 0 A5 5 0 0 1 0 0");
    EXPECT_EQ(p.verbs.size(), 1u);
}

TEST(PathData, StopsAtTheFirstErrorKeepingWhatCameBefore) {
    struct Case {
        const char* d;
        size_t verbs;
    };
    const Case kCases[] = {
        {"L10 10", 0},                 // Must start with a moveto.
        {"M10 10 L20", 1},             // Incomplete pair.
        {"M0 0 L10 10 X 5 5", 2},      // Unknown command.
        {"M0 0 A10 10 0 2 1 5 5", 1},  // Flags are 0 or 1.
        {"M0 0 L10 10 z 5", 3},        // Numbers after z.
        {"", 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(ParseD(c.d).verbs.size(), c.verbs) << c.d;
}

TEST(PathData, FailsOnlyPastThePointLimit) {
    Path tooMany;
    EXPECT_FALSE(ParsePathData("M0 0 1 1 2 2 3 3 4 4 5 5", 3, &tooMany));
}

TEST(Flatten, CurvesStayWithinTheTolerance) {
    Path circle;
    AddEllipse(&circle, 0, 0, 100, 100);
    std::vector<Polyline> lines;
    ASSERT_TRUE(FlattenPath(circle, 0.25f, 0.01f, 1 << 20, &lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].closed);
    for (size_t i = 0; i < lines[0].points.size(); ++i) {
        const Point a = lines[0].points[i], b = lines[0].points[(i + 1) % lines[0].points.size()];
        const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        EXPECT_NEAR(std::hypot(mid.x, mid.y), 100.0f, 0.3f);
    }
}

TEST(Flatten, AZeroLengthSubpathKeepsItsPointForCaps) {
    std::vector<Polyline> lines;
    ASSERT_TRUE(FlattenPath(ParseD("M5 5 L5 5 M10 10 L20 10"), 0.25f, 0.01f, 1 << 20, &lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points.size(), 1u);
    EXPECT_EQ(lines[1].points.size(), 2u);
}

TEST(Flatten, FailsPastThePointLimit) {
    Path circle;
    AddEllipse(&circle, 0, 0, 100, 100);
    std::vector<Polyline> lines;
    EXPECT_FALSE(FlattenPath(circle, 1e-6f, 0.0f, 100, &lines));
}

}  // namespace
}  // namespace svg
