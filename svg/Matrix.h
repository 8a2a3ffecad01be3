// Points, affine matrices and boxes shared by the whole library.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace svg {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// The affine map (x, y) -> (a x + c y + e, b x + d y + f), in SVG's matrix(a b c d e f) order.
struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Matrix Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Matrix Scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    static Matrix Rotate(float degrees) {
        const double r = double(degrees) * 3.14159265358979323846 / 180.0;
        // Quarter turns are exact: cos(pi / 2) comes out as 6e-17, not 0, which would leave
        // vertical edges and upright tiles a hair off true.
        auto exact = [](double v) { return std::fabs(v) < 1e-15 ? 0.0f : float(v); };
        const float cs = exact(std::cos(r)), sn = exact(std::sin(r));
        return {cs, sn, -sn, cs, 0, 0};
    }
    static Matrix SkewX(float degrees) {
        return {1, 0, float(std::tan(double(degrees) * 3.14159265358979323846 / 180.0)), 1, 0, 0};
    }
    static Matrix SkewY(float degrees) {
        return {1, float(std::tan(double(degrees) * 3.14159265358979323846 / 180.0)), 0, 1, 0, 0};
    }

    Point Apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Point ApplyVector(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }

    // this * m: apply m first, then this.
    Matrix operator*(const Matrix& m) const {
        return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
    }

    float Determinant() const { return a * d - b * c; }

    bool Invert(Matrix* out) const {
        const double det = double(a) * d - double(b) * c;
        if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
        const double inv = 1.0 / det;
        out->a = float(d * inv);
        out->b = float(-b * inv);
        out->c = float(-c * inv);
        out->d = float(a * inv);
        out->e = float((double(c) * f - double(d) * e) * inv);
        out->f = float((double(b) * e - double(a) * f) * inv);
        return true;
    }

    // The largest factor by which the map stretches any vector.
    float MaxScale() const {
        const double p = double(a) * a + double(b) * b, q = double(c) * c + double(d) * d;
        const double r = double(a) * c + double(b) * d;
        const double mean = (p + q) / 2, diff = (p - q) / 2;
        return float(std::sqrt(mean + std::sqrt(diff * diff + r * r)));
    }

    bool IsFinite() const {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
               std::isfinite(e) && std::isfinite(f);
    }
};

struct Box {
    float x0 = std::numeric_limits<float>::infinity();
    float y0 = std::numeric_limits<float>::infinity();
    float x1 = -std::numeric_limits<float>::infinity();
    float y1 = -std::numeric_limits<float>::infinity();

    bool Empty() const { return !(x0 <= x1 && y0 <= y1); }
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
    void Add(Point p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void Add(const Box& b) {
        if (b.Empty()) return;
        Add(Point{b.x0, b.y0});
        Add(Point{b.x1, b.y1});
    }
    Box Transformed(const Matrix& m) const {
        Box out;
        if (Empty()) return out;
        out.Add(m.Apply({x0, y0}));
        out.Add(m.Apply({x1, y0}));
        out.Add(m.Apply({x0, y1}));
        out.Add(m.Apply({x1, y1}));
        return out;
    }
};

}  // namespace svg
