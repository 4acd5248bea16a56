// The drone camera's picture on its way to the goggles, one pass a pixel of the target:
//   MODE 0  the plain picture: the lens, the kept game UI and the OSD chip;
//   MODE 1  the analog camera, link and receiver (NTSC or PAL, one interlaced field);
//   MODE 2  a digital link with a block codec;
//   MODE 3  the camera sensor, gathering the light over each of its pixels.
// Coordinates: p runs 0..1 across a line and 0..1 upwards; lines are counted from the top.
//
// Written for every shader model 3 compiler: loops have constant bounds, and the numbers the
// code uses come from a bank of constant registers the host sets (K below, from c27), so that a
// compiler that gives every literal of an unrolled loop a register of its own stays within the
// constant registers; conditions are blends by 0/1 masks where a branch would not save work.

sampler2D scene : register(s0);   // the game picture, or the sensor picture when direct
sampler2D osd : register(s1);     // the OSD chip's picture, premultiplied, point sampled
sampler2D lines : register(s2);   // one row per transmitted line, two texels
sampler2D history : register(s3); // the previous signal picture
sampler2D ui : register(s4);      // the kept game UI, premultiplied

float2 raster : register(c0);
float noiseOn : register(c1);
float res : register(c2);
float osdIn : register(c3);
float picAspect : register(c4);
float sceneAspect : register(c5);
float2 k : register(c6);
float zoom : register(c7);
float lumaCycles : register(c8);
float chromaCycles : register(c9);
float subcarrier : register(c10);
float sharpen : register(c11);
float parity : register(c12);
float roll : register(c13);
float seed : register(c14);
float activeLines : register(c15);
float totalLines : register(c16);
float4 interf : register(c17);
float2 digital : register(c18);
float blocks : register(c19);
float softness : register(c20);
float lineRows : register(c21);
float4 uiRect : register(c22);
float osdLines : register(c23);
float4 upset : register(c24);
float direct : register(c25);
float osdAspect : register(c26);

// The numbers the code uses most, in constant registers the host sets (video_d3d9.cpp,
// kBank): a compiler that inlines every call and unrolls every loop otherwise gives each use of
// a literal a register of its own. The rest are literals.
float4 K[4] : register(c27);
#define kHalf K[0].x
#define kOne K[0].y
#define kTwo K[0].z
#define kQuarter K[0].w
#define kBig K[1].x
#define k360 K[1].y
#define k720 K[1].z
#define kZero K[1].w
#define kHashA K[2].x
#define kHashB K[2].y
#define kGnScale K[2].z
#define kGnOffset K[3].xyz
#define k075 K[3].w
#define k15 1.5
#define kThree 3.0
#define kPi 3.14159265
#define kTwoPi 6.2831853
#define k255 255.0
#define k256 256.0
#define k65535 65535.0
#define k1035 1.035
#define k001 0.01
#define k9 9.0
#define k095 0.95
#define k288 288.0
#define kTopNtsc -4.0
#define kLuma float3(0.299, 0.587, 0.114)
#define k035 0.35
#define kToI float3(0.596, -0.274, -0.322)
#define k03 0.3
#define kToQ float3(0.211, -0.523, 0.312)
#define k06 0.6
#define kFromYiqR float3(1.0, 0.956, 0.621)
#define k02 0.2
#define k045 0.45
#define kFromYiqG float3(1.0, -0.272, -0.647)
#define k07 0.7
#define k015 0.15
#define kFromYiqB float3(1.0, -1.106, 1.703)
#define k11 1.1
#define k008 0.08
#define k51 51.0
#define k77 77.0
#define k260 260.0
#define k042 0.42
#define k030 0.30
#define k012 0.12
#define k23 23.0
#define k41 41.0
#define k90 90.0
#define k33 33.0
#define k13 1.3
#define k29 2.9
#define k47 4.7
#define k61 6.1
#define k77b 7.7
#define k83 8.3
#define k085 0.85
#define k04 0.4
#define k09 0.9
#define k17 1.7
#define k0004 0.004
#define k004 0.04
#define k6 6.0
#define k16 16.0
#define k31 3.1
#define k97 9.7
#define k55 5.5
#define k11b 1.1
#define k22 2.2
#define k33b 3.3
#define k44 4.4
#define k018 0.18
#define k66 6.6
#define k88 8.8
#define k8 8.0
#define k08 0.8
#define kX3 float3(1.0, 0.0, 0.0)
#define kY3 float3(0.0, 1.0, 0.0)
#define kZ3 float3(0.0, 0.0, 1.0)

// 1 where v >= 0, 0 where v < 0 (to within a millionth).
float atLeast0(float v)
{
    return saturate(v * kBig + kOne);
}
// 1 where v > 0.
float above0(float v)
{
    return saturate(v * kBig);
}

// Every read samples level 0 with y flipped (p.y runs upwards).
float4 fetch(sampler2D s, float2 p)
{
    return tex2Dlod(s, float4(p.x, kOne - p.y, kZero, kZero));
}

// A hash of three values in 0..1, without sines, the same on every GPU.
float h13(float3 p)
{
    p = frac(p * kHashA);
    p += dot(p, p.zyx + kHashB);
    return frac((p.x + p.y) * p.z);
}

// Zero-mean triangular noise within +-2.45.
float gn(float3 p)
{
    return (h13(p) + h13(p + kGnOffset) - kOne) * kGnScale;
}

// Noise between the cells of a line: cell floor(c) and the next.
float gnLerp(float3 base, float c)
{
    float cell = floor(c);
    float3 at = base + float3(cell, kZero, kZero);
    return lerp(gn(at), gn(at + float3(kOne, kZero, kZero)), c - cell);
}

float glmod(float x, float y)
{
    return x - y * floor(x / y);
}

// The lens: the picture's point p in the scene, the corner at radius 1; the camera's aspect
// is cut from the middle of the scene.
float2 sceneUv(float2 p)
{
    float2 scale = float2(picAspect, kOne) / (kHalf * sqrt(picAspect * picAspect + kOne));
    float2 c = (p - kHalf) * scale;
    float r2 = dot(c, c);
    float2 d = c * (kOne + k.x * r2 + k.y * r2 * r2) / zoom / scale;
    float s = picAspect / sceneAspect;
    float wide = atLeast0(s - kOne) * above0(s - kOne); // s > 1
    d *= lerp(float2(s, kOne), float2(kOne, kOne / s), wide);
    return d + kHalf;
}

// The scene through the lens; black where the lens looks past the scene.
float3 lensTap(float2 p)
{
    float2 q = sceneUv(p);
    float2 e = abs(q - kHalf);
    float inside = max(atLeast0(kHalf - max(e.x, e.y)), direct);
    return fetch(scene, lerp(q, p, direct)).rgb * inside;
}

// The kept UI lies over the lens's picture, not through the lens.
static float uiOn;
float3 withUi(float3 c, float2 p)
{
    float4 u = fetch(ui, uiRect.xy + p * uiRect.zw) * uiOn;
    return c * (kOne - u.a) + u.rgb;
}

float3 tap(float2 p)
{
    return withUi(lensTap(p), p);
}

float luma(float3 c)
{
    return dot(c, kLuma);
}

float3 toYiq(float3 c)
{
    return float3(luma(c), dot(c, kToI), dot(c, kToQ));
}

float3 toRgb(float3 y)
{
    return float3(dot(y, kFromYiqR), dot(y, kFromYiqG), dot(y, kFromYiqB));
}

// The OSD chip's grid, fixed for the pass: its scale, left edge (samples) and top (frame lines).
static float2 osdG;
static float osdLeft, osdTop;
void fill_osd_grid()
{
    float ntsc = above0(k288 - activeLines);
    osdG = kOne;
    osdLeft = k9;
    osdTop = lerp(activeLines - osdLines, kTopNtsc, ntsc);
    // NTSC with all 16 rows is shrunk to 0.95 of the picture around its centre.
    float2 shrunk = float2(k095, k095 * activeLines / osdLines);
    float over = above0(osdLines - activeLines);
    osdG = lerp(osdG, shrunk, over);
    osdLeft = lerp(osdLeft, k360 * (kOne - shrunk.x), over);
    osdTop = lerp(osdTop, activeLines - osdLines * shrunk.y, over);
}

// One texel of the OSD chip's picture; transparent outside it.
float4 osdTexel(float i, float row)
{
    float4 t = fetch(osd, float2((i + kHalf) / k360, kOne - (row + kHalf) / osdLines));
    float inside = atLeast0(i) * atLeast0(k360 - kHalf - i) * atLeast0(row) *
                   atLeast0(osdLines - kHalf - row);
    return t * inside;
}

// The OSD chip's grid at a place x of the line on field line fl: 30 columns of 12 x 18 font
// pixels, a font pixel two samples of a 720-sample line wide and one field line tall.
float4 osdChip(float x, float fl)
{
    // A picture filling a screen of another aspect keeps the grid at the goggles' aspect.
    x = lerp((x - kHalf) * picAspect / osdAspect + kHalf, x, res);
    float gx = (x * k720 - osdLeft) / (kTwo * osdG.x) - kHalf;
    float gy = (kTwo * fl + parity + kHalf - osdTop) / (kTwo * osdG.y) - kHalf;
    float ix = floor(gx), iy = floor(gy);
    // A steep blend between neighbours, about one sample or line wide.
    float2 f = saturate((float2(gx - ix, gy - iy) - kHalf) * kTwo * osdG + kHalf);
    float4 upper = lerp(osdTexel(ix, iy), osdTexel(ix + kOne, iy), f.x);
    float4 lower = lerp(osdTexel(ix, iy + kOne), osdTexel(ix + kOne, iy + kOne), f.x);
    return lerp(upper, lower, f.y) * osdIn;
}

float4 osdTap(float2 p)
{
    return osdChip(p.x, floor((kOne - p.y) * activeLines));
}

#if MODE == 1
// The analog camera, link and receiver.
float3 analog(float2 uv)
{
    // The transmitted line this pixel shows.
    float2 px = floor(uv * raster);
    float lineF = lerp((kOne - uv.y) * activeLines, raster.y - kOne - px.y, res);
    float rolled = glmod(lineF + roll * totalLines, totalLines);
    float ln = floor(rolled);
    float4 neutral0 = float4(0.0, 0.0, 1.0, 1.0) * kOne;
    float4 t0 = neutral0;
    float4 t1 = kHalf;
    float shift = 0.0;
    [branch] if (noiseOn) {
        float v = kOne - (ln + kHalf) / lineRows;
        t0 = fetch(lines, float2(kQuarter, v));
        t1 = fetch(lines, float2(k075, v));
        shift = ((floor(t1.r * k255 + kHalf) * k256 + floor(t1.g * k255 + kHalf)) / k65535) *
                    kHalf -
                kQuarter;
    }
    // The vertical blanking of a rolling picture: a bar.
    float blank = atLeast0(rolled - activeLines);

    // Its place in the camera's picture; a line torn past its end shows the black porch, then
    // the next line's start.
    float yTop = lerp(rolled / activeLines, (kTwo * ln + parity + kOne) / (kTwo * activeLines),
                      res);
    float x = lerp(uv.x, (px.x + kHalf) / raster.x, res) + shift;
    float over = above0(x - kOne), under = above0(-x);
    x += (under - over) * k1035;
    float porch = over * above0(-x) + under * above0(x - kOne);
    float2 p = float2(x, kOne - yTop);
    float ph = kTwoPi * (x * subcarrier + kHalf * ln + kHalf * parity);
    float2 carrier = float2(cos(ph), sin(ph));

    float3 yiq = toYiq(tap(p));
    [branch] if (res) {
        // The camera's and the link's bandwidth, edge enhancement and a little colour bleed.
        float sl = kQuarter / lumaCycles, sc = k035 / chromaCycles;
        float y = 0.0, ring = 0.0, wy = 0.0;
        float3 wide = 0.0;
        float fi = -kThree;
        [unroll] for (int i = 0; i < 7; ++i) {
            float w = exp(-kHalf * (k075 * fi) * (k075 * fi));
            float l = luma(tap(p + float2(k075 * fi * sl, 0.0)));
            y += w * l;
            ring += kQuarter * l * saturate(abs(fi) - kOne);
            wide += w * tap(p + float2(k075 * fi * sc + k03 * sc, 0.0));
            wy += w;
            fi += kOne;
        }
        y /= wy;
        wide /= wy;
        y += k06 * sharpen * (y - ring);
        y = lerp(y, luma(wide), k02);
        yiq = float3(y, toYiq(wide).yz);
        // Composite cross-colour: fine detail near the subcarrier decodes as rainbows.
        float2 hp = float2(kHalf / subcarrier, 0.0);
        float yhf = luma(tap(p)) - kHalf * (luma(tap(p + hp)) + luma(tap(p - hp)));
        yiq.yz += k045 * yhf * carrier;
    }

    // The OSD chip switches the video to its black or white level after the camera.
    float osdA = 0.0;
    [branch] if (osdIn) {
        float s = kOne / k720;
        float4 oc = osdChip(x, ln);
        float4 oleft = osdChip(x - s, ln), oright = osdChip(x + s, ln);
        float4 oleft2 = osdChip(x - kTwo * s, ln), oright2 = osdChip(x + kTwo * s, ln);
        float keep = kOne - blank;
        float a = (k07 * oc.a + k015 * (oleft.a + oright.a)) * keep;
        float oy = k11 * (k07 * oc.r + k015 * (oleft.r + oright.r)) * keep;
        float y0 = yiq.x;
        yiq.x = yiq.x * (kOne - a) + oy;
        yiq.yz *= kOne - a;
        osdA = a;
        float strokes = (oc.a + oleft.a + oright.a + oleft2.a + oright2.a) * keep;
        [branch] if (strokes) {
            // Strokes near the subcarrier's period decode into a hue that flips each field.
            float2 cx = 0.0;
            float ws = 0.0;
            float fj = -kTwo * kTwo;
            [unroll] for (int j = 0; j < 9; ++j) {
                float xs = x + fj * s;
                float4 o = osdChip(xs, ln);
                float w = exp(-k008 * fj * fj);
                float phs = kTwoPi * (xs * subcarrier + kHalf * parity);
                cx += w * (o.r + (kOne - o.a) * y0) * float2(cos(phs), sin(phs));
                ws += w;
                fj += kOne;
            }
            yiq.yz += k035 * cx / ws;
        }
    }
    yiq *= kOne - porch;

    [branch] if (noiseOn) {
        float grain = t0.r * kHalf, density = t0.g * t0.g * t0.g, chroma = t0.b, pic = t0.a;
        float hue = (t1.a - kHalf) * kTwoPi + kTwoPi * upset.w * x;
        float3 sd = float3(0.0, ln, seed);
        float g = gnLerp(sd, x * lumaCycles * kTwo);
        float gc = x * k360;
        float2 gcol = float2(gnLerp(sd + k51 * kY3, gc), gnLerp(sd + k77 * kY3, gc));
        float snow = k042 + k030 * gnLerp(sd + k9 * kY3 + kZ3, x * k260) + k012 * g;
        yiq = lerp(yiq, k001 * kX3, blank);
        chroma *= kOne - blank;
        yiq.x = lerp(snow, yiq.x, pic);
        yiq.yz *= pic;
        // The burst and the decoder: hue, gain, tinted highlights.
        float2 rot = float2(cos(hue), sin(hue));
        yiq.yz = float2(yiq.y * rot.x - yiq.z * rot.y, yiq.y * rot.y + yiq.z * rot.x) * chroma *
                 (kOne + upset.x);
        yiq.yz += upset.yz * saturate(yiq.x) * chroma;
        // FM noise is strongest where the colour lives; the colour killer leaves grey snow.
        yiq.x += grain * g;
        yiq.yz += grain * gcol * chroma;
        [branch] if (osdA) {
            // Glyphs come out tinted in patches.
            float3 wd = float3(0.0, floor(kQuarter * ln), seed);
            float wc = x * k90;
            float2 wash = float2(gnLerp(wd + k23 * kY3, wc), gnLerp(wd + k41 * kY3, wc));
            yiq.yz += osdA * saturate(yiq.x) * (kThree * grain * wash + kTwo * grain * gcol) *
                      chroma;
        }
        [branch] if (density) {
            // FM clicks: the whites click first; sparse lines keep few clicks.
            float lum = saturate(yiq.x);
            float dens = density * (k015 + k17 * lum * lum) * smoothstep(k0004, k004, density);
            float kc = x * k360;
            float cell = floor(kc);
            [unroll] for (int c = 0; c < 2; ++c) {
                float3 q = sd + cell * kX3 + k33 * kZ3;
                float dist = kc - cell - kHalf * h13(q + k13);
                float len = k035 + k06 * h13(q + k29);
                float hit = above0(dens - h13(q)) * atLeast0(dist) * atLeast0(len - dist);
                float dark = above0(k04 - lum) * kTwo - kOne;
                float coin = above0(kHalf - h13(q + k61)) * kTwo - kOne;
                float polarity = lerp(coin, dark, above0(k085 - h13(q + k47)));
                float hueK = kTwoPi * h13(q + k77b);
                float sat = h13(q + k83);
                yiq.x += hit * polarity * (kOne - k06 * sat) * k09;
                yiq.yz += hit * float2(cos(hueK), sin(hueK)) * sat * k06 * max(chroma, k02);
                cell -= kOne;
            }
        }
        // Interference from the motors and ESCs on the power wiring.
        yiq.x += interf.x * sin(kTwoPi * (x * interf.y + ln * interf.z + interf.w));
        // The line's own offset.
        yiq.x += t1.b - kHalf;
    }
    return saturate(toRgb(yiq));
}
#endif

#if MODE == 2
// The average of four lens taps around p, the UI once at p.
float3 boxTap(float2 p, float2 size)
{
    float2 o = kQuarter * size;
    float3 c = lensTap(p - o) + lensTap(p + o) + lensTap(p + float2(o.x, -o.y)) +
               lensTap(p + float2(-o.x, o.y));
    return withUi(kQuarter * c, p);
}

// A digital link with a block codec.
float3 digitalPix(float2 uv)
{
    float3 c = tap(uv);
    [branch] if (res)
        c = boxTap(uv, kOne / raster);
    // Blocks of 16 pixels of the digital picture.
    float2 bsize = k16 / digital;
    float2 b = floor(uv / bsize);
    float2 centre = (b + kHalf) * bsize;
    float3 dc = boxTap(centre, bsize);
    [branch] if (softness) {
        // A bitrate drop: detail goes first, in blocks.
        float3 mid = boxTap(uv, kHalf * bsize);
        c = lerp(c, lerp(mid, dc, k035 * softness), softness);
    }
    [branch] if (noiseOn * blocks) {
        float3 q = float3(b.x, b.y, seed);
        float runStart = floor(b.x / k6);
        float inRun = above0(k07 * blocks - h13(float3(runStart, b.y, seed + k31))) *
                      above0(kOne + floor(h13(float3(runStart, b.y, seed + k97)) * k6) -
                             (b.x - k6 * runStart));
        float lone = above0(k03 * blocks - h13(q));
        [branch] if (max(inRun, lone)) {
            float kind = h13(q + k55);
            float2 f = frac(uv / bsize);
            // Stale: the previous picture moved by a broken motion vector.
            float2 mv = (float2(h13(q + k11b), h13(q + k22)) - kHalf) * bsize * kThree;
            float3 stale = fetch(history, uv + mv).rgb;
            // Only the block's mean, its colour off.
            float3 yiq = toYiq(dc);
            yiq.yz += (float2(h13(float3(runStart, b.y, seed + k33b)),
                              h13(float3(runStart, b.y, seed + k44))) -
                       kHalf) *
                      k018;
            float2 e = f * kTwo - kOne;
            yiq.x += k008 * (h13(q + k66) - kHalf) * (e.x + e.y);
            float3 flat = toRgb(yiq);
            // Garbage coefficients: stripes.
            float s = cos(kPi * floor(k8 * h13(q + k77b)) * f.x) *
                      cos(kPi * floor(k8 * h13(q + k88)) * f.y);
            float3 garbage = saturate(dc + kQuarter * s * float3(k08, kOne, k07));
            c = lerp(garbage, flat, above0(k09 - kind));
            c = lerp(c, stale, above0(k06 - kind));
        }
    }
    return saturate(c);
}
#endif

float4 main(float2 vpos : VPOS) : COLOR
{
    uiOn = above0(uiRect.z);
    float2 uv = float2((vpos.x + kHalf) / raster.x, kOne - (vpos.y + kHalf) / raster.y);
#if MODE == 1
    fill_osd_grid();
    return float4(analog(uv), kOne);
#elif MODE == 2
    return float4(digitalPix(uv), kOne);
#elif MODE == 3
    // Each sensor pixel gathers the light over its whole area: 4 x 4 points a quarter of a
    // pixel apart.
    float3 c = 0.0;
    float2 step = kQuarter / raster;
    float4 ox = float4(-k15, -kHalf, kHalf, k15) * step.x;
    float oy = -k15 * step.y;
    [unroll] for (int j = 0; j < 4; ++j) {
        c += tap(saturate(uv + float2(ox.x, oy))) + tap(saturate(uv + float2(ox.y, oy))) +
             tap(saturate(uv + float2(ox.z, oy))) + tap(saturate(uv + float2(ox.w, oy)));
        oy += step.y;
    }
    return float4(c / k16, kOne);
#else
    fill_osd_grid();
    float3 c = tap(uv);
    [branch] if (osdIn) {
        float4 o = osdTap(uv);
        c = c * (kOne - o.a) + o.rgb;
    }
    return float4(c, kOne);
#endif
}
