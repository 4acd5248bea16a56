// The goggles' scaler: the signal picture onto the screen, inside the picture rectangle, with
// line doubling by field parity for an interlaced signal and a sharpened bilinear step, so the
// OSD's pixels stay crisp while the camera's picture is soft already.

sampler2D signal : register(s0);

float4 rect : register(c0);    // x, y from the bottom, width, height in target pixels
float4 rows : register(c1);    // x field lines (0 progressive), y parity, z target height
float2 texSize : register(c2); // the signal picture's size

float4 fetch(sampler2D s, float2 p)
{
    return tex2Dlod(s, float4(p.x, 1.0 - p.y, 0.0, 0.0));
}

float4 main(float2 vpos : VPOS) : COLOR
{
    float2 fc = float2(vpos.x + 0.5, rows.z - (vpos.y + 0.5));
    float2 p = (fc - rect.xy) / rect.zw;
    float4 black = float4(0.0, 0.0, 0.0, 1.0);
    if (p.x < 0.0 || p.y < 0.0 || p.x > 1.0 || p.y > 1.0)
        return black;
    if (rows.x > 0.0) {
        // Bob: a field carrying the odd lines sits half a line lower.
        float fromTop = (1.0 - p.y) * rows.x - 0.5 * rows.y;
        p.y = 1.0 - fromTop / rows.x;
    }
    float2 t = p * texSize - 0.5;
    float2 i = floor(t);
    float2 f = saturate((t - i - 0.5) * max(rect.zw / texSize, 1.0) + 0.5);
    float2 q = (i + f + 0.5) / texSize;
    return float4(fetch(signal, q).rgb, 1.0);
}
