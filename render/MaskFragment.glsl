#version 410 core
// How much of the mask colour each pixel carries. Lengths are in pixels with the origin at the
// bottom-left corner; the output is premultiplied.

uniform vec2 Resolution;
uniform int Mode;         // 0 bottom, 1 top, 2 left, 3 right, 4 frame, 5 shape, 6 file
uniform float Soft;
uniform float Offset;
uniform int Smooth;
uniform int Invert;
uniform vec4 Color;
uniform int Shape;        // 0 rounded rectangle, otherwise ellipse
uniform vec2 Center;
uniform vec2 HalfSize;
uniform float Radius;
uniform float Rotation;   // degrees, counter-clockwise
uniform sampler2D MaskTex;
uniform int HasTex;
uniform vec2 TexSize;
uniform int Fit;

in vec2 nuv;
out vec4 fragColor;

// Depth of q inside a rectangle of half size h: positive inside, minus the distance outside.
// The corner radius grows with the band so the fade bends round the corners, and where the band
// reaches past a half size the centre line is rounded off (e) instead of creasing.
float rectDepth(vec2 q, vec2 h, float r, float band)
{
    float R = clamp(max(r, band), 0.0, min(h.x, h.y));
    vec2 e = 0.5 * max(band - h, 0.0);
    vec2 aq = sqrt(q * q + e * e);
    vec2 hc = sqrt(h * h + e * e);
    vec2 b = aq - (hc - R);
    float sd = length(max(b, 0.0)) + min(max(b.x, b.y), 0.0) - R;
    return -sd;
}

void main()
{
    vec2 p = nuv * Resolution;

    if (Mode == 6) {
        // The texture's first row is the image's top row.
        vec2 uv = vec2(nuv.x, 1.0 - nuv.y);
        if (Fit == 1) {
            float ia = TexSize.x / max(TexSize.y, 1.0);
            float ca = Resolution.x / max(Resolution.y, 1.0);
            vec2 s = (ia > ca) ? vec2(1.0, ca / ia) : vec2(ia / ca, 1.0);
            uv = (uv - 0.5) / s + 0.5;
        }
        float cov = 0.0;
        if (HasTex == 1 && uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0)
            cov = texture(MaskTex, uv).r;
        float a = ((Invert == 1) ? 1.0 - cov : cov) * Color.a;
        fragColor = vec4(Color.r * a, Color.g * a, Color.b * a, a);
        return;
    }

    float band = Soft + max(Offset, 0.0);
    float dist;
    if (Mode == 0) {
        dist = p.y;
    } else if (Mode == 1) {
        dist = Resolution.y - p.y;
    } else if (Mode == 2) {
        dist = p.x;
    } else if (Mode == 3) {
        dist = Resolution.x - p.x;
    } else if (Mode == 4) {
        dist = rectDepth(p - 0.5 * Resolution, 0.5 * Resolution, 0.0, band);
    } else {
        vec2 d = p - Center;
        float a = radians(Rotation);
        float c = cos(a);
        float s = sin(a);
        vec2 q = vec2(c * d.x + s * d.y, -s * d.x + c * d.y);
        vec2 h = max(HalfSize, 0.5);
        if (Shape == 0)
            dist = rectDepth(q, h, Radius, band);
        else
            dist = (1.0 - length(q / h)) * min(h.x, h.y);
    }
    dist = dist - Offset;

    float t;
    if (Soft < 0.5)
        t = (dist > 0.0) ? 1.0 : 0.0;
    else
        t = clamp(dist / Soft, 0.0, 1.0);
    if (Smooth == 1)
        t = t * t * (3.0 - 2.0 * t);

    float alpha = ((Invert == 1) ? t : 1.0 - t) * Color.a;
    fragColor = vec4(Color.r * alpha, Color.g * alpha, Color.b * alpha, alpha);
}
