// Draws the game's pictures: Mars in space and the snake's eye as BMPs, the desktop icons as PNGs
// and the window's icon as XPM.
#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

// Only +, -, *, /, floor and sqrt are used below, all exact in IEEE arithmetic, so the
// output is the same bytes on every machine.

static const int MARS_W = 320;
static const int MARS_H = 240;
static const double DISC_X = 172.0;  // centre, a little right of the middle
static const double DISC_Y = 116.0;
static const double DISC_R = 98.0;   // about 82% of the height across
static const int SUPERSAMPLE = 3;    // samples per pixel side, smooths the limb and the cap

// Light from the upper left, a little in front; north pole leaning towards the viewer.
static const double LIGHT[3] = {-0.55, -0.30, 0.779};
static const double POLE[3]  = {0.10, -0.87, 0.483};

static const double CAP_START = 0.935;  // sine of the latitude where the ice begins
static const double BAND_LAT = -0.18;   // sine of the latitude of the dark band
static const double BAND_WIDTH = 0.22;
static const double AMBIENT = 0.04;
static const double LIMB_DARK = 0.5;    // how much the edge of the disc loses
static const double HAZE = 0.35;        // the thin air glowing along the lit limb

//                                  red    green  blue
static const double DUST[3]      = {0.80,  0.36,  0.19};   // bright rusty plains
static const double OCHRE[3]     = {0.86,  0.52,  0.30};   // paler highlands
static const double MARIA[3]     = {0.36,  0.17,  0.10};   // dark rock
static const double ICE[3]       = {0.97,  0.96,  0.94};
static const double HAZE_TINT[3] = {1.00,  0.72,  0.55};

static const int STAR_COUNT = 44;
static const int STAR_MARGIN = 4;       // pixels kept clear around the disc

static const int EYE_SIZE = 10;
static const double EYE_CENTRE = 4.5;   // between pixels, so the eye is symmetric
static const double EYE_PUPIL_R = 2.0;
static const double EYE_WHITE_R = 3.7;
static const double EYE_RIM_R = 4.9;

static uint32_t hash3(int x, int y, int z)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)z * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

static double lattice(int x, int y, int z)
{
    return (hash3(x, y, z) & 0xffff) / 65535.0;
}

static double fade(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

static double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Trilinear value noise in [0, 1] on the integer lattice.
static double value_noise(double x, double y, double z)
{
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int ix = (int)fx, iy = (int)fy, iz = (int)fz;
    double tx = fade(x - fx), ty = fade(y - fy), tz = fade(z - fz);
    double c[2];
    for (int k = 0; k < 2; k++) {
        double a = lerp(lattice(ix, iy, iz + k), lattice(ix + 1, iy, iz + k), tx);
        double b = lerp(lattice(ix, iy + 1, iz + k), lattice(ix + 1, iy + 1, iz + k), tx);
        c[k] = lerp(a, b, ty);
    }
    return lerp(c[0], c[1], tz);
}

// Four octaves of value noise at a point of the unit sphere, in [0, 1].
static double fractal_noise(const double p[3], double scale, int seed)
{
    double sum = 0.0, weight = 0.5, total = 0.0;
    for (int octave = 0; octave < 4; octave++) {
        sum += weight * value_noise(p[0] * scale + seed, p[1] * scale, p[2] * scale - seed);
        total += weight;
        weight *= 0.5;
        scale *= 2.0;
    }
    return sum / total;
}

static double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

static double smooth_step(double edge0, double edge1, double v)
{
    return fade(clamp01((v - edge0) / (edge1 - edge0)));
}

static double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void mix_into(double out[3], const double other[3], double t)
{
    for (int i = 0; i < 3; i++)
        out[i] = lerp(out[i], other[i], t);
}

// Surface colour before lighting: plains, highlands, dark markings, a dark band and the ice cap.
static void mars_albedo(const double n[3], double out[3])
{
    double lat = dot(n, POLE);
    for (int i = 0; i < 3; i++)
        out[i] = DUST[i];
    mix_into(out, OCHRE, smooth_step(0.5, 0.7, fractal_noise(n, 3.0, 17)));
    double band = clamp01(1.0 - (lat - BAND_LAT) * (lat - BAND_LAT) / (BAND_WIDTH * BAND_WIDTH));
    double dark = fractal_noise(n, 2.6, 5) + 0.35 * band;
    mix_into(out, MARIA, 0.85 * smooth_step(0.52, 0.76, dark));
    double ragged = CAP_START + 0.08 * (fractal_noise(n, 6.0, 41) - 0.5);
    mix_into(out, ICE, smooth_step(ragged, ragged + 0.02, lat));
}

// Lambert light with a soft terminator, times a linear darkening towards the limb.
static double mars_light(const double n[3])
{
    double lambert = smooth_step(-0.08, 1.0, dot(n, LIGHT));
    double limb = 1.0 - LIMB_DARK + LIMB_DARK * n[2];
    return (AMBIENT + (1.0 - AMBIENT) * lambert) * limb;
}

// Colour of one sample point of the picture; black off the disc.
static void mars_sample(double x, double y, double out[3])
{
    double n[3] = {(x - DISC_X) / DISC_R, (y - DISC_Y) / DISC_R, 0.0};
    double rr = n[0] * n[0] + n[1] * n[1];
    out[0] = out[1] = out[2] = 0.0;
    if (rr >= 1.0)
        return;
    n[2] = std::sqrt(1.0 - rr);
    mars_albedo(n, out);
    double light = mars_light(n);
    double haze = HAZE * (1.0 - n[2]) * (1.0 - n[2]) * clamp01(dot(n, LIGHT) + 0.3);
    for (int i = 0; i < 3; i++)
        out[i] = out[i] * light + haze * HAZE_TINT[i];
}

static int to_byte(double v)
{
    return (int)(clamp01(v) * 255.0 + 0.5);
}

static void draw_disc(BITMAP *bmp)
{
    const double step = 1.0 / SUPERSAMPLE;
    for (int y = 0; y < MARS_H; y++)
        for (int x = 0; x < MARS_W; x++) {
            double sum[3] = {0.0, 0.0, 0.0}, c[3];
            for (int sy = 0; sy < SUPERSAMPLE; sy++)
                for (int sx = 0; sx < SUPERSAMPLE; sx++) {
                    mars_sample(x + (sx + 0.5) * step, y + (sy + 0.5) * step, c);
                    for (int i = 0; i < 3; i++)
                        sum[i] += c[i];
                }
            double k = step * step;
            putpixel(bmp, x, y, makecol(to_byte(sum[0] * k), to_byte(sum[1] * k), to_byte(sum[2] * k)));
        }
}

// Dim stars at hashed places, none on or right next to the disc; every fifth one is a small cross.
static void draw_stars(BITMAP *bmp)
{
    const double clear = DISC_R + STAR_MARGIN;
    for (int i = 0; i < STAR_COUNT; i++) {
        int x = 1 + (int)(hash3(i, 1, 99) % (MARS_W - 2));
        int y = 1 + (int)(hash3(i, 2, 99) % (MARS_H - 2));
        double dx = x - DISC_X, dy = y - DISC_Y;
        if (dx * dx + dy * dy < clear * clear)
            continue;
        int v = 80 + (int)(hash3(i, 3, 99) % 120);
        putpixel(bmp, x, y, makecol(v, v, v + (255 - v) / 4));
        if (i % 5 != 0)
            continue;
        int arm = makecol(v / 3, v / 3, v / 3 + 10);
        putpixel(bmp, x - 1, y, arm);
        putpixel(bmp, x + 1, y, arm);
        putpixel(bmp, x, y - 1, arm);
        putpixel(bmp, x, y + 1, arm);
    }
}

// Hard-edged rings only, so every pixel is either the mask colour or clearly part of the eye.
static void draw_eye(BITMAP *bmp)
{
    const double pupil = EYE_PUPIL_R * EYE_PUPIL_R;
    const double white = EYE_WHITE_R * EYE_WHITE_R;
    const double rim = EYE_RIM_R * EYE_RIM_R;
    for (int y = 0; y < EYE_SIZE; y++)
        for (int x = 0; x < EYE_SIZE; x++) {
            double dx = x - EYE_CENTRE, dy = y - EYE_CENTRE, d = dx * dx + dy * dy;
            int c = makecol(255, 0, 255);
            if (d < rim)
                c = makecol(40, 24, 20);
            if (d < white)
                c = makecol(250, 250, 244);
            if (d < pupil)
                c = makecol(16, 12, 28);
            putpixel(bmp, x, y, c);
        }
    putpixel(bmp, 4, 4, makecol(200, 200, 210));   // the glint that makes it look alive
}

// Saves the picture and reads it back, so a file the game could not load is caught here.
static bool save_checked(BITMAP *bmp, const std::string &path)
{
    if (save_bitmap(path.c_str(), bmp, NULL) != 0)
        return false;
    BITMAP *back = load_bitmap(path.c_str(), NULL);
    if (!back)
        return false;
    bool same = back->w == bmp->w && back->h == bmp->h;
    for (int y = 0; same && y < bmp->h; y++)
        for (int x = 0; same && x < bmp->w; x++)
            same = getpixel(back, x, y) == getpixel(bmp, x, y);
    destroy_bitmap(back);
    return same;
}

static bool make_picture(int w, int h, void (*draw)(BITMAP *), const std::string &path)
{
    BITMAP *bmp = create_bitmap(w, h);
    if (!bmp)
        return false;
    clear_to_color(bmp, makecol(0, 0, 0));
    draw(bmp);
    bool ok = save_checked(bmp, path);
    destroy_bitmap(bmp);
    return ok;
}

static void draw_mars(BITMAP *bmp)
{
    draw_disc(bmp);
    draw_stars(bmp);
}

// The desktop icon: the glowing snake coiled on the grey moon, as the game shows them. Lengths are
// fractions of the icon's side, y downwards; the same +, -, *, /, floor and sqrt as above, and the
// PNG is compressed by the small deflate below, so the bytes never depend on a library.

static const double MOON_X = 0.5;
static const double MOON_Y = 0.5;
static const double MOON_R = 0.45;
static const double MOON_LIGHT[3] = {-0.48, -0.60, 0.64};  // unit length, from the upper left
static const double MOON_DARK = 0.30;     // grey of the unlit side
static const double MOON_BRIGHT = 0.86;   // grey where the light falls straight on
static const double MOON_LIMB = 0.30;     // how much the edge loses, so the disc stands out

// The coil from the tail (inside) out to the head: a point turned by a fixed small angle at each
// step while its distance from the middle grows. The angle is given by its cosine and sine.
static const int COIL_POINTS = 48;
static const double COIL_STEP_COS = 0.99395609795669;   // cos(0.11)
static const double COIL_STEP_SIN = 0.10977830083717;   // sin(0.11)
static const double COIL_TAIL_R = 0.10;
static const double COIL_HEAD_R = 0.30;
static const double COIL_TAIL_W = 0.035;   // half the body's width at the tail
static const double COIL_HEAD_W = 0.080;   // and at the head
static const double GLOW_REACH = 0.9;      // the halo, in body half-widths beyond the body
static const double GLOW_STRENGTH = 0.8;

static const double ICON_EYE_SIDE = 0.046;  // eyes this far either side of the head's line
static const double ICON_EYE_AHEAD = 0.010;
static const double ICON_EYE_WHITE_R = 0.033;
static const double ICON_EYE_PUPIL_R = 0.014;
static const int ICON_SUPERSAMPLE = 4;

//                                  red    green  blue
static const double BODY_CORE[3] = {0.80,  1.00,  0.70};
static const double BODY_EDGE[3] = {0.36,  0.88,  0.36};
static const double HALO[3]      = {0.30,  0.95,  0.35};
static const double EYE_WHITE[3] = {0.98,  0.98,  0.95};
static const double EYE_PUPIL[3] = {0.06,  0.05,  0.10};

// Small icons get no eyes (they would be a blur) and a body at least this thick, in pixels.
struct IconSize {
    int side;
    double min_half_width;
    bool eyes;
};

//                               side  min half-width  eyes
static const IconSize ICON_SIZES[] = {{ 16,  1.00,           false},
                                      { 32,  1.20,           false},
                                      { 48,  1.20,           false},
                                      { 64,  1.20,           true },
                                      {128,  1.20,           true },
                                      {256,  1.20,           true }};

struct Coil {
    double x[COIL_POINTS], y[COIL_POINTS], w[COIL_POINTS];
};

static Coil coil_make(const IconSize &icon)
{
    Coil coil;
    double dx = -1.0, dy = 0.0;   // the tail lies left of the middle
    double min_w = icon.min_half_width / icon.side;
    for (int i = 0; i < COIL_POINTS; i++) {
        double t = (double)i / (COIL_POINTS - 1);
        double r = lerp(COIL_TAIL_R, COIL_HEAD_R, t);
        double w = lerp(COIL_TAIL_W, COIL_HEAD_W, t);
        coil.x[i] = MOON_X + dx * r;
        coil.y[i] = MOON_Y + dy * r;
        coil.w[i] = w < min_w ? min_w : w;
        double turned_x = dx * COIL_STEP_COS - dy * COIL_STEP_SIN;
        dy = dx * COIL_STEP_SIN + dy * COIL_STEP_COS;
        dx = turned_x;
    }
    return coil;
}

// Distance from a point to the coil's centre line, and the body's half-width nearest to it.
static void coil_distance(const Coil &coil, double px, double py, double *dist, double *width)
{
    double best = 1e9, best_w = 0.0;
    for (int i = 0; i + 1 < COIL_POINTS; i++) {
        double sx = coil.x[i + 1] - coil.x[i], sy = coil.y[i + 1] - coil.y[i];
        double t = ((px - coil.x[i]) * sx + (py - coil.y[i]) * sy) / (sx * sx + sy * sy);
        t = clamp01(t);
        double ex = coil.x[i] + sx * t - px, ey = coil.y[i] + sy * t - py;
        double d = ex * ex + ey * ey;
        if (d < best) {
            best = d;
            best_w = lerp(coil.w[i], coil.w[i + 1], t);
        }
    }
    *dist = std::sqrt(best);
    *width = best_w;
}

// Premultiplied colour of one sample: rgb and coverage.
struct Sample {
    double c[4];
};

static void sample_cover(Sample *s, const double rgb[3])
{
    for (int i = 0; i < 3; i++)
        s->c[i] = rgb[i];
    s->c[3] = 1.0;
}

static void moon_sample(Sample *s, double x, double y)
{
    double n[3] = {(x - MOON_X) / MOON_R, (y - MOON_Y) / MOON_R, 0.0};
    double rr = n[0] * n[0] + n[1] * n[1];
    if (rr >= 1.0)
        return;
    n[2] = std::sqrt(1.0 - rr);
    double lambert = clamp01(dot(n, MOON_LIGHT));
    double grey = lerp(MOON_DARK, MOON_BRIGHT, lambert) * (1.0 - MOON_LIMB + MOON_LIMB * n[2]);
    double rgb[3] = {grey, grey, grey};
    sample_cover(s, rgb);
}

// The halo adds light (and, off the moon, coverage); the body covers what is under it.
static void snake_sample(Sample *s, const Coil &coil, double x, double y)
{
    double d, w;
    coil_distance(coil, x, y, &d, &w);
    if (d < w) {
        double rgb[3], core = 1.0 - (d / w) * (d / w);
        for (int i = 0; i < 3; i++)
            rgb[i] = lerp(BODY_EDGE[i], BODY_CORE[i], core);
        sample_cover(s, rgb);
        return;
    }
    double k = 1.0 - (d - w) / (w * GLOW_REACH);
    if (k <= 0.0)
        return;
    k = k * k * GLOW_STRENGTH;
    s->c[3] = s->c[3] + k - s->c[3] * k;
    for (int i = 0; i < 3; i++) {
        s->c[i] += HALO[i] * k;
        if (s->c[i] > s->c[3])
            s->c[i] = s->c[3];
    }
}

static bool in_circle(double x, double y, double cx, double cy, double r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
}

// Two eyes on the head, across its line of travel, a little ahead of its last point.
static void eyes_sample(Sample *s, const Coil &coil, double x, double y)
{
    int head = COIL_POINTS - 1;
    double tx = coil.x[head] - coil.x[head - 1], ty = coil.y[head] - coil.y[head - 1];
    double len = std::sqrt(tx * tx + ty * ty);
    tx /= len;
    ty /= len;
    for (int side = -1; side <= 1; side += 2) {
        double ex = coil.x[head] + tx * ICON_EYE_AHEAD - ty * ICON_EYE_SIDE * side;
        double ey = coil.y[head] + ty * ICON_EYE_AHEAD + tx * ICON_EYE_SIDE * side;
        if (in_circle(x, y, ex, ey, ICON_EYE_PUPIL_R))
            sample_cover(s, EYE_PUPIL);
        else if (in_circle(x, y, ex, ey, ICON_EYE_WHITE_R))
            sample_cover(s, EYE_WHITE);
    }
}

// One pixel as straight-alpha RGBA bytes, averaged over its samples.
static void icon_pixel(const IconSize &icon, const Coil &coil, int px, int py, uint8_t out[4])
{
    const double step = 1.0 / ICON_SUPERSAMPLE;
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (int sy = 0; sy < ICON_SUPERSAMPLE; sy++)
        for (int sx = 0; sx < ICON_SUPERSAMPLE; sx++) {
            double x = (px + (sx + 0.5) * step) / icon.side;
            double y = (py + (sy + 0.5) * step) / icon.side;
            Sample s = {{0.0, 0.0, 0.0, 0.0}};
            moon_sample(&s, x, y);
            snake_sample(&s, coil, x, y);
            if (icon.eyes)
                eyes_sample(&s, coil, x, y);
            for (int i = 0; i < 4; i++)
                sum[i] += s.c[i];
        }
    double alpha = sum[3] * step * step;
    for (int i = 0; i < 3; i++)
        out[i] = (uint8_t)(alpha > 0.0 ? to_byte(sum[i] * step * step / alpha) : 0);
    out[3] = (uint8_t)to_byte(alpha);
}

static uint32_t crc32_of(const uint8_t *bytes, size_t n, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

static uint32_t adler32_of(const std::vector<uint8_t> &bytes)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return b << 16 | a;
}

static void put_u32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

static void put_chunk(std::vector<uint8_t> &png, const char type[4], const std::vector<uint8_t> &data)
{
    put_u32(png, (uint32_t)data.size());
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_u32(png, crc32_of(&png[start], png.size() - start, 0));
}

// Deflate with the fixed Huffman codes and matches found by hash chains: no library, so the bytes
// are the same everywhere, and the icons shrink to an eighth.
static const int DEFLATE_WINDOW = 32768;
static const int MATCH_MIN = 3;
static const int MATCH_MAX = 258;
static const int CHAIN_MAX = 256;      // candidates tried per position
static const int HASH_BITS = 15;

//                                    lengths 3..258 (codes 257..285)
static const int LENGTH_BASE[29]  = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                     35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
//                                    distances 1..32768 (codes 0..29)
static const int DIST_BASE[30]  = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                   257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
                                   8193, 12289, 16385, 24577};
static const int DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                   7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits packed least significant first, as deflate stores them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    int count = 0;
};

static void bits_put(BitWriter *w, uint32_t value, int n)
{
    w->pending |= value << w->count;
    w->count += n;
    while (w->count >= 8) {
        w->bytes.push_back((uint8_t)w->pending);
        w->pending >>= 8;
        w->count -= 8;
    }
}

// Huffman codes go most significant bit first.
static void bits_put_code(BitWriter *w, uint32_t code, int n)
{
    uint32_t reversed = 0;
    for (int i = 0; i < n; i++)
        reversed |= ((code >> i) & 1u) << (n - 1 - i);
    bits_put(w, reversed, n);
}

static void bits_flush(BitWriter *w)
{
    if (w->count > 0)
        bits_put(w, 0, 8 - w->count);
}

// A literal byte or a length code (256 ends the block) in the fixed code.
static void put_literal_code(BitWriter *w, int symbol)
{
    if (symbol < 144)
        bits_put_code(w, 0x30 + symbol, 8);
    else if (symbol < 256)
        bits_put_code(w, 0x190 + symbol - 144, 9);
    else if (symbol < 280)
        bits_put_code(w, symbol - 256, 7);
    else
        bits_put_code(w, 0xc0 + symbol - 280, 8);
}

static void put_match(BitWriter *w, int length, int distance)
{
    int l = 28;
    while (LENGTH_BASE[l] > length)
        l--;
    put_literal_code(w, 257 + l);
    bits_put(w, length - LENGTH_BASE[l], LENGTH_EXTRA[l]);
    int d = 29;
    while (DIST_BASE[d] > distance)
        d--;
    bits_put_code(w, d, 5);
    bits_put(w, distance - DIST_BASE[d], DIST_EXTRA[d]);
}

static uint32_t hash3(const std::vector<uint8_t> &raw, size_t at)
{
    uint32_t v = raw[at] | raw[at + 1] << 8 | raw[at + 2] << 16;
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

// The longest earlier match within the window; the nearest one among equals.
static int longest_match(const std::vector<uint8_t> &raw, size_t at, const std::vector<int> &prev,
                         int candidate, int *distance)
{
    int best = 0;
    size_t limit = raw.size() - at < (size_t)MATCH_MAX ? raw.size() - at : MATCH_MAX;
    for (int tries = 0; candidate >= 0 && tries < CHAIN_MAX; tries++) {
        if (at - candidate > (size_t)DEFLATE_WINDOW)
            break;
        size_t n = 0;
        while (n < limit && raw[candidate + n] == raw[at + n])
            n++;
        if ((int)n > best) {
            best = (int)n;
            *distance = (int)(at - candidate);
        }
        candidate = prev[candidate];
    }
    return best;
}

// A zlib stream holding one final deflate block with the fixed codes.
static std::vector<uint8_t> zlib_deflate(const std::vector<uint8_t> &raw)
{
    BitWriter w;
    w.bytes = {0x78, 0xda};
    bits_put(&w, 1, 1);   // the last block
    bits_put(&w, 1, 2);   // fixed codes
    std::vector<int> head(1u << HASH_BITS, -1), prev(raw.size(), -1);
    size_t at = 0;
    while (at < raw.size()) {
        int length = 0, distance = 0;
        if (raw.size() - at >= (size_t)MATCH_MIN) {
            uint32_t h = hash3(raw, at);
            length = longest_match(raw, at, prev, head[h], &distance);
            prev[at] = head[h];
            head[h] = (int)at;
        }
        if (length < MATCH_MIN) {
            put_literal_code(&w, raw[at]);
            at++;
            continue;
        }
        put_match(&w, length, distance);
        // The positions inside the match join the chains too.
        for (size_t end = at + length, i = at + 1; i < end; i++)
            if (raw.size() - i >= (size_t)MATCH_MIN) {
                uint32_t h = hash3(raw, i);
                prev[i] = head[h];
                head[h] = (int)i;
            }
        at += length;
    }
    put_literal_code(&w, 256);
    bits_flush(&w);
    put_u32(w.bytes, adler32_of(raw));
    return w.bytes;
}

static bool write_file_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The icon's pixels, straight-alpha RGBA rows from the top.
static std::vector<uint8_t> icon_pixels(const IconSize &icon)
{
    Coil coil = coil_make(icon);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < icon.side; y++)
        for (int x = 0; x < icon.side; x++) {
            uint8_t pixel[4];
            icon_pixel(icon, coil, x, y, pixel);
            rgba.insert(rgba.end(), pixel, pixel + 4);
        }
    return rgba;
}

// An 8-bit RGBA PNG. Every row has the filter Sub (each byte less the one a pixel to its left),
// which suits the smooth shading and the empty corners best.
static bool make_png(int side, const std::vector<uint8_t> &rgba, const std::string &path)
{
    const size_t stride = (size_t)side * 4;
    std::vector<uint8_t> raw;
    for (size_t row = 0; row < (size_t)side; row++) {
        const uint8_t *p = &rgba[row * stride];
        raw.push_back(1);
        for (size_t i = 0; i < stride; i++)
            raw.push_back((uint8_t)(p[i] - (i >= 4 ? p[i - 4] : 0)));
    }
    std::vector<uint8_t> header;
    put_u32(header, (uint32_t)side);
    put_u32(header, (uint32_t)side);
    header.insert(header.end(), {8, 6, 0, 0, 0});   // depth 8, RGBA, deflate, no interlace
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_deflate(raw));
    put_chunk(png, "IEND", {});
    return write_file_bytes(path, png);
}

// The window's icon, which the library's X11 driver takes as XPM data compiled into the game.
// XPM has no partial transparency: a pixel at least half covered shows its colour, the rest
// nothing. Two characters name each colour, in the order the colours first appear.
static const int XPM_ICON_SIDE = 48;
static const char XPM_CODES[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+#";
static const char XPM_NONE[] = "  ";

static bool make_xpm(int side, const std::vector<uint8_t> &rgba, const std::string &path)
{
    const int base = (int)sizeof XPM_CODES - 1;
    std::vector<uint32_t> colours;
    std::string pixels;
    for (int y = 0; y < side; y++) {
        pixels += "\"";
        for (int x = 0; x < side; x++) {
            const uint8_t *p = &rgba[((size_t)y * side + x) * 4];
            if (p[3] < 128) {
                pixels += XPM_NONE;
                continue;
            }
            uint32_t colour = (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
            size_t index = 0;
            while (index < colours.size() && colours[index] != colour)
                index++;
            if (index == colours.size())
                colours.push_back(colour);
            pixels += XPM_CODES[index / base];
            pixels += XPM_CODES[index % base];
        }
        pixels += y + 1 < side ? "\",\n" : "\"\n";
    }
    if (colours.size() > (size_t)base * base)
        return false;
    char line[64];
    std::string text = "/* XPM */\n"
                       "/* The game's window icon, made by tools/make_pictures.cpp. */\n"
                       "static const char *dunecoil_icon_xpm[] = {\n";
    std::snprintf(line, sizeof line, "\"%d %d %d 2\",\n", side, side, (int)colours.size() + 1);
    text += line;
    text += std::string("\"") + XPM_NONE + " c None\",\n";
    for (size_t i = 0; i < colours.size(); i++) {
        std::snprintf(line, sizeof line, "\"%c%c c #%06X\",\n", XPM_CODES[i / base],
                      XPM_CODES[i % base], (unsigned)colours[i]);
        text += line;
    }
    text += pixels + "};\n";
    return write_file_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The icons a desktop reads first from the window (_NET_WM_ICON): these sizes, each as its width,
// its height, then its pixels from the top as ARGB words with straight alpha, as C source for the
// game to compile in.
static const int NET_ICON_SIDES[] = {16, 32, 48};

static bool is_net_icon_side(int side)
{
    for (int s : NET_ICON_SIDES)
        if (s == side)
            return true;
    return false;
}

static void add_net_icon(int side, const std::vector<uint8_t> &rgba, std::string *words)
{
    char word[16];
    std::snprintf(word, sizeof word, "%d, %d,\n", side, side);
    *words += word;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint32_t argb = (uint32_t)rgba[i + 3] << 24 | (uint32_t)rgba[i] << 16 |
                        (uint32_t)rgba[i + 1] << 8 | rgba[i + 2];
        std::snprintf(word, sizeof word, "0x%08X,", (unsigned)argb);
        *words += word;
        *words += (i / 4 + 1) % 8 == 0 ? "\n" : " ";
    }
}

static bool make_net_icons(const std::string &words, const std::string &path)
{
    std::string text = "/* The game's window icons for _NET_WM_ICON, made by tools/make_pictures.cpp. */\n"
                       "static const unsigned long dunecoil_net_icons[] = {\n" + words + "};\n";
    return write_file_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Every size into <dir>/icons/dunecoil-<side>.png, and the window's icons beside them.
static bool make_icons(const std::string &dir)
{
    std::string icons = dir + "/icons";
    if (mkdir(icons.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    std::string net_words;
    for (const IconSize &icon : ICON_SIZES) {
        std::vector<uint8_t> rgba = icon_pixels(icon);
        std::string name = icons + "/dunecoil-" + std::to_string(icon.side);
        if (!make_png(icon.side, rgba, name + ".png"))
            return false;
        if (icon.side == XPM_ICON_SIDE && !make_xpm(icon.side, rgba, name + ".xpm"))
            return false;
        if (is_net_icon_side(icon.side))
            add_net_icon(icon.side, rgba, &net_words);
    }
    return make_net_icons(net_words, icons + "/dunecoil-net-icons.h");
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <output directory>\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    set_color_depth(24);
    std::string dir = argv[1];
    if (!make_picture(MARS_W, MARS_H, draw_mars, dir + "/mars.bmp") ||
        !make_picture(EYE_SIZE, EYE_SIZE, draw_eye, dir + "/eye.bmp") ||
        !make_icons(dir)) {
        std::fprintf(stderr, "make_pictures: cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
END_OF_MAIN()
