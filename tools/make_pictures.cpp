// Draws the game's two pictures, Mars in space and the snake's eye, into mars.bmp and eye.bmp.
#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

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
        !make_picture(EYE_SIZE, EYE_SIZE, draw_eye, dir + "/eye.bmp")) {
        std::fprintf(stderr, "make_pictures: cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
END_OF_MAIN()
