#version 410 core
// How much of the mask colour each pixel carries. Lengths are in pixels with the origin at the
// bottom-left corner; the output is premultiplied.
// The uniforms, those of the frame and one per parameter the program takes, are listed in
// MaskUniforms.h; the build declares them after the #version line, as it defines the option names.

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

    if (Mode == ModeFile) {
        // The texture's first row is the image's top row.
        vec2 uv = vec2(nuv.x, 1.0 - nuv.y);
        if (FileFit == FitContain) {
            float ia = TexSize.x / max(TexSize.y, 1.0);
            float ca = Resolution.x / max(Resolution.y, 1.0);
            vec2 s = (ia > ca) ? vec2(1.0, ca / ia) : vec2(ia / ca, 1.0);
            uv = (uv - 0.5) / s + 0.5;
        }
        float cov = 0.0;
        if (HasTex == 1 && uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0)
            cov = texture(MaskTex, uv).r;
        float a = ((Invert == 1) ? 1.0 - cov : cov) * Opacity;
        fragColor = vec4(Red * a, Green * a, Blue * a, a);
        return;
    }

    float band = Soft + max(Offset, 0.0);
    float dist;
    if (Mode == ModeBottom) {
        dist = p.y;
    } else if (Mode == ModeTop) {
        dist = Resolution.y - p.y;
    } else if (Mode == ModeLeft) {
        dist = p.x;
    } else if (Mode == ModeRight) {
        dist = Resolution.x - p.x;
    } else if (Mode == ModeFrame) {
        dist = rectDepth(p - 0.5 * Resolution, 0.5 * Resolution, 0.0, band);
    } else {
        // The shape; a mode that names no option draws it too.
        vec2 d = p - (0.5 * Resolution + vec2(PosX, PosY));
        float a = radians(Rotation);
        float c = cos(a);
        float s = sin(a);
        vec2 q = vec2(c * d.x + s * d.y, -s * d.x + c * d.y);
        vec2 h = max((FitToFrame == 1) ? 0.5 * Resolution : 0.5 * vec2(Width, Height), 0.5);
        if (Shape != ShapeEllipse)
            dist = rectDepth(q, h, CornerRadius, band);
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

    float alpha = ((Invert == 1) ? t : 1.0 - t) * Opacity;
    fragColor = vec4(Red * alpha, Green * alpha, Blue * alpha, alpha);
}
