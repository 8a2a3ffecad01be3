#version 410 core
// Passes the full-viewport quad through.

layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;

out vec2 nuv;

void main()
{
    gl_Position = vPosition;
    nuv = vUV;
}
