// Particles: ten fixed slots of markers that are thrown out, fall back, bounce on the planet and fade.
#include "snake/particles.h"

#include "math/random.h"

// A particle that sinks below the planet's surface comes back out with the
// reversed velocity scaled by this factor.
static const float BOUNCE_FACTOR = -0.5f;

// Strength of the pull towards the planet's centre, per logic step, at
// distance 1.
static const float PULL_STRENGTH = 0.02f;

// The translucency alpha is the life divided by four: 1023 is full
// strength.
enum { LIFE_TO_ALPHA_SHIFT = 2 };

ParticleSet::ParticleSet()
{
   particles_clear(this);
}

void particles_clear(ParticleSet *set)
{
   for (Particle &p : set->slots)
      p = Particle{};
}

// One velocity component: uniform over [spread_min, spread_min + range]
// around base; takes one rand() value.
static float spread_component(float base, float spread_min, float range)
{
   float u = spread_min + (float)rand() * range * RANDOM_SCALE;
   return base + u;
}

void particles_emit(ParticleSet *set, float size, int n, const Vec3 *pos,
                    const Vec3 *base_vel, float spread_min, float spread_max,
                    int colour, int life, int decay)
{
   const float range = spread_max - spread_min;

   for (Particle &p : set->slots) {
      if (p.life > 0)
         continue;
      p.size = size;
      p.pos = *pos;
      // Three separate statements: the x, y, z order of the rand() draws
      // is part of what a seeded game reproduces.
      p.vel.x = spread_component(base_vel->x, spread_min, range);
      p.vel.y = spread_component(base_vel->y, spread_min, range);
      p.vel.z = spread_component(base_vel->z, spread_min, range);
      p.life = life;
      p.colour = colour;
      p.decay = decay;
      // An n of 0 or less goes negative here and never stops the loop.
      if (--n == 0)
         return;
   }
}

// A particle inside the unit sphere is put back on it along the line from
// the centre, and thrown back the way it came at half speed.
static void particle_bounce(Particle *p)
{
   const float length = vec3_length(&p->pos);
   if (length >= 1.0f)
      return;
   const float inverse = 1.0f / length;
   p->pos.x *= inverse;
   p->pos.y *= inverse;
   p->pos.z *= inverse;
   p->vel.x *= BOUNCE_FACTOR;
   p->vel.y *= BOUNCE_FACTOR;
   p->vel.z *= BOUNCE_FACTOR;
}

// Gravity of strength PULL_STRENGTH / distance, pointing at the centre.
static void particle_pull(Particle *p)
{
   const Vec3 &at = p->pos;
   const float q = 1.0f / (at.x * at.x + at.y * at.y + at.z * at.z);
   p->vel.x -= PULL_STRENGTH * q * at.x;
   p->vel.y -= PULL_STRENGTH * q * at.y;
   p->vel.z -= PULL_STRENGTH * q * at.z;
}

void particles_update(ParticleSet *set)
{
   for (Particle &p : set->slots) {
      if (p.life <= 0)
         continue;
      p.pos.x += p.vel.x;
      p.pos.y += p.vel.y;
      p.pos.z += p.vel.z;
      particle_bounce(&p);
      particle_pull(&p);
      p.life -= p.decay;
   }
}

void particles_draw(ParticleSet *set, BITMAP *bmp, const MATRIX_f *camera)
{
   drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
   set_trans_blender(0, 0, 0, 0);

   for (const Particle &p : set->slots) {
      if (p.life <= 0)
         continue;
      float x, y, z;
      apply_matrix_f(camera, p.pos.x, p.pos.y, p.pos.z, &x, &y, &z);
      // Only the alpha changes from one particle to the next: the same
      // blender again, with this particle's alpha.
      set_trans_blender(0, 0, 0, p.life >> LIFE_TO_ALPHA_SHIFT);
      if (z <= 0.0f)
         continue;
      float sx, sy;
      persp_project_f(x, y, z, &sx, &sy);
      circlefill(bmp, (int)sx, (int)sy, (int)(p.size / z), p.colour);
   }

   solid_mode();
}
