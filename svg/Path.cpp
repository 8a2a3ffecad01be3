/*
 * Builds outlines as a list of verbs beside a list of points, and measures them. The parser turns
 * path text into calls on Path, while quadratic curves and arcs are rewritten as cubics, so
 * readers have only four verbs to handle. Each verb owns a fixed number of points, and Bounds
 * walks both lists in step, so the two must be appended to together. Path does not track a current
 * point: the parser keeps it and passes it to QuadTo and ArcTo as their start.
 */
#include "Path.h"

#include <cmath>

#include "Values.h"

namespace svg {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Control-point distance for a cubic approximating a quarter circle of radius 1.
constexpr float kKappa = 0.5522847498f;

// Adds the points where the curve turns back along x or y. Each axis is solved separately, since a
// turn in x says nothing about y. The end points are left to the caller.
void AddCubicExtremes(Point p0, Point p1, Point p2, Point p3, Box* box) {
    // Roots of the derivative per axis give the extremes inside (0, 1).
    auto axis = [&](float a0, float a1, float a2, float a3, bool isX) {
        // Coefficients of the derivative divided by 3, as a t² + b t + c. For the values 0, 1, 1,
        // 0 they are a = 0, b = -2, c = 1, so the root is t = 0.5 and the extreme is 0.75.
        const double a = -a0 + 3.0 * a1 - 3.0 * a2 + a3;
        const double b = 2.0 * (a0 - 2.0 * a1 + a2);
        const double c = a1 - a0;
        double roots[2];
        int n = 0;
        // Without a square term the derivative is linear and has at most one root; if b vanishes
        // too it is constant and there is nothing to add.
        if (std::fabs(a) < 1e-12) {
            if (std::fabs(b) > 1e-12) roots[n++] = -c / b;
        } else {
            const double disc = b * b - 4.0 * a * c;
            if (disc >= 0) {
                const double s = std::sqrt(disc);
                roots[n++] = (-b + s) / (2.0 * a);
                roots[n++] = (-b - s) / (2.0 * a);
            }
        }
        for (int i = 0; i < n; ++i) {
            const double t = roots[i];
            // The ends are no extremes to look for here, and the negated test drops NaN roots as
            // well.
            if (!(t > 0.0 && t < 1.0)) continue;
            const double u = 1.0 - t;
            const float v =
                float(u * u * u * a0 + 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t * a3);
            // Only one coordinate of the extreme is known at this point. The other is borrowed
            // from the box's own edge so that it cannot widen the box, or from the start point
            // while the box is still empty.
            if (isX)
                box->Add(Point{v, box->y0 <= box->y1 ? box->y0 : p0.y});
            else
                box->Add(Point{box->x0 <= box->x1 ? box->x0 : p0.x, v});
        }
    };
    axis(p0.x, p1.x, p2.x, p3.x, true);
    axis(p0.y, p1.y, p2.y, p3.y, false);
}
}  // namespace

void Path::MoveTo(Point p) {
    verbs.push_back(kMove);
    points.push_back(p);
}

void Path::LineTo(Point p) {
    verbs.push_back(kLine);
    points.push_back(p);
}

void Path::CubicTo(Point c1, Point c2, Point p) {
    verbs.push_back(kCubic);
    points.push_back(c1);
    points.push_back(c2);
    points.push_back(p);
}

// Raises the quadratic to an identical cubic: each control point lies two thirds of the way from
// its end to c. Along one axis, from 0 with c = 3 to 6, the controls are 2 and 4.
void Path::QuadTo(Point from, Point c, Point p) {
    CubicTo({from.x + 2.0f / 3.0f * (c.x - from.x), from.y + 2.0f / 3.0f * (c.y - from.y)},
            {p.x + 2.0f / 3.0f * (c.x - p.x), p.y + 2.0f / 3.0f * (c.y - p.y)}, p);
}

void Path::Close() {
    verbs.push_back(kClose);
}

// Finds the ellipse's centre and the swept angle from the two end points, then emits one cubic per
// quarter turn or less. The work is done in double and rounded to float only when points are
// stored.
void Path::ArcTo(Point from, float rxIn, float ryIn, float angleDegrees, bool largeArc, bool sweep,
                 Point to) {
    double rx = std::fabs(double(rxIn)), ry = std::fabs(double(ryIn));
    // Coinciding ends append nothing, not even when a radius is zero, hence this test comes before
    // the straight-line case.
    if (from.x == to.x && from.y == to.y) return;
    if (rx == 0.0 || ry == 0.0) {
        LineTo(to);
        return;
    }
    const double phi = std::fmod(double(angleDegrees), 360.0) * kPi / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    // Endpoint to centre parameterisation.
    const double dx = (double(from.x) - to.x) / 2.0, dy = (double(from.y) - to.y) / 2.0;
    // Half the chord, turned into the ellipse's own axes, where the remaining formulas need no
    // rotation.
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    // Above 1 the ellipse cannot reach both ends, and both radii grow by the same factor until it
    // just does. With radii 1 and ends (0, 0) and (4, 0), lambda is 4, the radii become 2 and the
    // centre falls on the midpoint.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1.0) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Rounding can push num slightly below zero when the ellipse only just fits; the max keeps the
    // square root from giving NaN.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Two ellipses pass through both ends, with centres on opposite sides of the chord. The pair
    // of flags decides which one is used.
    if (largeArc == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const double cx = cs * cxp - sn * cyp + (double(from.x) + to.x) / 2.0;
    const double cy = sn * cxp + cs * cyp + (double(from.y) + to.y) / 2.0;
    // Signed angle from u to v, between -pi and pi, from their cross and dot products.
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double theta1 = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // The sign of delta must agree with the sweep flag, otherwise the arc would go round the other
    // way. A delta of -pi/2 with sweep set becomes 3 pi/2.
    if (!sweep && delta > 0)
        delta -= 2 * kPi;
    else if (sweep && delta < 0)
        delta += 2 * kPi;
    // NaN or infinite input ends up here as a straight line; this has to come before delta is
    // converted to a segment count.
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
        LineTo(to);
        return;
    }
    // The small allowance keeps a half turn that rounded to just over 2 quarters from being cut
    // into 3. At least one segment remains, so the division below is valid.
    const int segments = std::max(1, int(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-6)));
    const double step = delta / segments;
    // Length of the control arms on a unit circle. A quarter turn gives about 0.5523, the same as
    // kKappa. A negative step makes k negative, which points the arms along the reversed
    // direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    double t = theta1;
    // Takes a point on the unit circle plus an offset, scales it by the radii, rotates it by phi
    // and moves it to the centre.
    auto pointAt = [&](double a, double ox, double oy) {
        // (ox, oy) is an offset along the unit tangent in ellipse space.
        const double ex = std::cos(a) + ox, ey = std::sin(a) + oy;
        return Point{float(cx + cs * rx * ex - sn * ry * ey),
                     float(cy + sn * rx * ex + cs * ry * ey)};
    };
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        const Point c1 = pointAt(t, -k * std::sin(t), k * std::cos(t));
        const Point c2 = pointAt(t2, k * std::sin(t2), -k * std::cos(t2));
        // The last segment ends on the given point itself, so rounding leaves no gap before
        // whatever follows.
        const Point end = i + 1 == segments ? to : pointAt(t2, 0, 0);
        CubicTo(c1, c2, end);
        t = t2;
    }
}

// Moves count as well as drawn segments, so a lone moveto still contributes its point. An empty
// path returns the box as constructed.
Box Path::Bounds() const {
    Box box;
    size_t pi = 0;
    Point current;
    for (Verb v : verbs) {
        switch (v) {
            case kMove:
            case kLine:
                current = points[pi++];
                box.Add(current);
                break;
            case kCubic: {
                const Point p1 = points[pi], p2 = points[pi + 1], p3 = points[pi + 2];
                pi += 3;
                // Both ends go in before the extremes, because AddCubicExtremes borrows an edge of
                // the box for the coordinate it does not know.
                box.Add(p3);
                box.Add(current);
                AddCubicExtremes(current, p1, p2, p3, &box);
                current = p3;
                break;
            }
            case kClose: break;
        }
    }
    return box;
}

// Each pass of the loop handles one command with one set of arguments. Arguments are read
// completely before anything is appended, so an error never leaves half a segment in the path.
bool ParsePathData(const std::string& d, size_t maxPoints, Path* out) {
    TextCursor c(d);
    Point current, start, lastControl;
    char lastCommand = 0;
    char command = 0;
    bool haveCurrent = false;
    c.SkipSpace();
    while (!c.AtEnd()) {
        // Checked once per pass, so the path can overshoot by one command's points before this
        // returns false. Points already in out count towards the limit.
        if (out->points.size() > maxPoints) return false;
        const char ch = *c.p;
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
            // The letter stays in force until the next one, which is how "L 1 1 2 2" draws two
            // lines. After a close there is nothing to repeat, so a number there ends the parse.
            command = ch;
            ++c.p;
            c.SkipSpace();
        } else if (command == 0 || command == 'z' || command == 'Z') {
            return true;  // Numbers without a command: an error, stop drawing here.
        }
        // After a moveto, further coordinate pairs are implicit linetos.
        const bool relative = command >= 'a';
        const char upper = char(relative ? command - 32 : command);
        // Commands that draw need a current point, which only a moveto sets first.
        if (upper != 'M' && upper != 'Z' && !haveCurrent) return true;
        float v[7];
        auto readNumbers = [&](int n) {
            for (int i = 0; i < n; ++i) {
                if (!c.ReadNumber(&v[i])) return false;
                c.SkipSpaceAndComma();
            }
            return true;
        };
        auto readFlag = [&](float* f) {
            // Flags are single characters and may run into the next number ("a1 1 0 00.5.5").
            if (c.AtEnd() || (*c.p != '0' && *c.p != '1')) return false;
            *f = float(*c.p - '0');
            ++c.p;
            c.SkipSpaceAndComma();
            return true;
        };
        // Relative coordinates are offsets from the current point; for absolute ones the base is
        // zero, so the cases below share the same sums.
        const float ox = relative ? current.x : 0.0f, oy = relative ? current.y : 0.0f;
        switch (upper) {
            case 'M':
                if (!readNumbers(2)) return true;
                current = {ox + v[0], oy + v[1]};
                start = current;
                out->MoveTo(current);
                haveCurrent = true;
                // Switching the stored command gives the implicit linetos the right case: "m 1 1 2
                // 2" from the origin moves to (1, 1) and then draws to (3, 3).
                command = relative ? 'l' : 'L';
                lastCommand = 'M';
                continue;
            case 'Z':
                out->Close();
                // Closing returns to the start of the subpath, so a relative command after it
                // measures from there.
                current = start;
                lastCommand = 'Z';
                c.SkipSpace();
                continue;
            case 'L':
                if (!readNumbers(2)) return true;
                current = {ox + v[0], oy + v[1]};
                out->LineTo(current);
                break;
            case 'H':
                if (!readNumbers(1)) return true;
                current = {ox + v[0], current.y};
                out->LineTo(current);
                break;
            case 'V':
                if (!readNumbers(1)) return true;
                current = {current.x, oy + v[0]};
                out->LineTo(current);
                break;
            case 'C': {
                if (!readNumbers(6)) return true;
                const Point c1{ox + v[0], oy + v[1]}, c2{ox + v[2], oy + v[3]},
                    p{ox + v[4], oy + v[5]};
                out->CubicTo(c1, c2, p);
                lastControl = c2;
                current = p;
                break;
            }
            case 'S': {
                if (!readNumbers(4)) return true;
                // After a cubic the first control point mirrors the previous second one: at (10,
                // 0) with lastControl (8, 4) it is (12, -4). After any other command it is the
                // current point, since lastControl may be old or belong to a quadratic.
                Point c1 = current;
                if (lastCommand == 'C' || lastCommand == 'S')
                    c1 = {2 * current.x - lastControl.x, 2 * current.y - lastControl.y};
                const Point c2{ox + v[0], oy + v[1]}, p{ox + v[2], oy + v[3]};
                out->CubicTo(c1, c2, p);
                lastControl = c2;
                current = p;
                break;
            }
            case 'Q': {
                if (!readNumbers(4)) return true;
                const Point q{ox + v[0], oy + v[1]}, p{ox + v[2], oy + v[3]};
                out->QuadTo(current, q, p);
                // Keeps the quadratic's own control point, not those of the cubic that QuadTo
                // makes, because T mirrors this one.
                lastControl = q;
                current = p;
                break;
            }
            case 'T': {
                if (!readNumbers(2)) return true;
                Point q = current;
                if (lastCommand == 'Q' || lastCommand == 'T')
                    q = {2 * current.x - lastControl.x, 2 * current.y - lastControl.y};
                const Point p{ox + v[0], oy + v[1]};
                out->QuadTo(current, q, p);
                // The implied control point is stored too, so a run of T commands keeps mirroring
                // from one to the next.
                lastControl = q;
                current = p;
                break;
            }
            case 'A': {
                float large, sweep;
                // The flags are read apart from the numbers, as the number reader could take both
                // and the coordinate after them as a single value.
                if (!readNumbers(3) || !readFlag(&large) || !readFlag(&sweep)) return true;
                float xy[2];
                for (float& f : xy) {
                    if (!c.ReadNumber(&f)) return true;
                    c.SkipSpaceAndComma();
                }
                const Point p{ox + xy[0], oy + xy[1]};
                out->ArcTo(current, v[0], v[1], v[2], large != 0, sweep != 0, p);
                current = p;
                break;
            }
            default: return true;  // Unknown command.
        }
        // Reached by the cases that break; M and Z record themselves and continue.
        lastCommand = upper;
    }
    // The check at the top of the loop does not see the final command, so the limit is tested
    // again here.
    return out->points.size() <= maxPoints;
}

// Rounded corners need both radii above zero, otherwise the corners are square. The radii are used
// as given: the straight edges are w - 2 rx and h - 2 ry long, so callers should keep each radius
// within half the side.
void AddRect(Path* path, float x, float y, float w, float h, float rx, float ry) {
    if (rx <= 0 || ry <= 0) {
        path->MoveTo({x, y});
        path->LineTo({x + w, y});
        path->LineTo({x + w, y + h});
        path->LineTo({x, y + h});
        path->Close();
        return;
    }
    // Distances from the corner, not from the start of the curve, to the control points. A radius
    // of 10 puts them about 4.48 from the corner.
    const float kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
    path->MoveTo({x + rx, y});
    path->LineTo({x + w - rx, y});
    path->CubicTo({x + w - kx, y}, {x + w, y + ky}, {x + w, y + ry});
    path->LineTo({x + w, y + h - ry});
    path->CubicTo({x + w, y + h - ky}, {x + w - kx, y + h}, {x + w - rx, y + h});
    path->LineTo({x + rx, y + h});
    path->CubicTo({x + kx, y + h}, {x, y + h - ky}, {x, y + h - ry});
    path->LineTo({x, y + ry});
    path->CubicTo({x, y + ky}, {x + kx, y}, {x + rx, y});
    path->Close();
}

// Four quarter curves starting at (cx + rx, cy) and going first towards larger y. The last one
// returns to the starting point, so the close adds no visible edge. With rx = 10 the horizontal
// control offset is about 5.52.
void AddEllipse(Path* path, float cx, float cy, float rx, float ry) {
    const float kx = rx * kKappa, ky = ry * kKappa;
    path->MoveTo({cx + rx, cy});
    path->CubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    path->CubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    path->CubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    path->CubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    path->Close();
}

}  // namespace svg
