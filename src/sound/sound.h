// Sound: the digital sound device, mute, and the game's moments turned into effects.
#ifndef DUNECOIL_SOUND_H
#define DUNECOIL_SOUND_H

#include <allegro.h>

#include "math/vec3.h"

struct World;

// Installs the library's digital sound with the default device, makes
// the effects and the music, and opens the game's one stream, which the
// library's background thread keeps fed. Reads the music and volume
// choices from dunecoil.cfg (config_load first). Called once, after the
// timers.
// Never fails the game: with no device, or one that will not open, the
// game plays silently and says so in one line on stderr. The sound
// library's own complaints are kept off the terminal.
void sound_start(void);

// Removes the sound device and releases the effects, once what sounds
// has ended (a short effect is let finish, a long one falls silent) and
// the device has played it out: a tenth of a second at most. Safe to call
// when sound never started, and more than once; called on every way out.
void sound_stop(void);

// Stops every voice that is sounding, each falling to silence over
// 10 ms, and forgets an effect waiting its turn; the music falls silent
// too and waits where it stopped until the next sound_play_events or
// sound_update (the game or a menu going on). For the pause and for mute.
void sound_silence(void);

// Muting silences at once; a muted game starts no sound. The shell keeps
// the choice between runs and hands it back with sound_set_muted.
void sound_set_muted(bool muted);
void sound_toggle_mute(void);
bool sound_muted(void);

// The music's on or off and the volume of everything, 0 (silent) to 10
// (full), each step 3 dB: the player's choices from Options. The caller
// keeps them in dunecoil.cfg (CONFIG_MUSIC, CONFIG_VOLUME).
void sound_set_music(bool on);
bool sound_music(void);
void sound_set_volume(int volume);
int sound_volume(void);

// The volume one press of the Volume button gives after `volume` (0 to 10): a step the way
// `*rising` says, which turns back at either end and flips *rising there, so that the loudest
// goes down to 9 and silence up to 1; loud never jumps to silent. Pure: sets nothing else.
int sound_volume_after_press(int volume, bool *rising);

// Plays what world->events lists (a blip for a pick, a chime per meal,
// panned by where the molecule shows, a buzz for the bite) and clears
// them. Call after every logic step and after every pick. A voice that
// would clip beside those sounding starts quieter.
void sound_play_events(World *world);

// The soft tick of a menu button chosen.
void sound_menu_choice(void);

// A game has ended with a new top score: the fanfare follows the bite's
// buzz when that is still sounding, else comes at once, with the music
// silent under it. sound_update starts it when its time comes.
void sound_new_top_score(void);

// The volume (of 255) of each chime when a step eats `meals` molecules:
// together they are a little quieter than one alone.
int sound_chime_volume(int meals);

// A new game begins: a fanfare still waiting belongs to the last game's
// menu, and is dropped; what still sounds of it falls silent over 10 ms,
// but for a short tick.
void sound_game_begins(void);

// Starts an effect that has been waiting for its turn. Cheap; the menus
// call it while they idle.
void sound_update(void);

// Pan for a model-space point, 0 (left) to 255 (right), from its screen x
// under the rotation the World shows now and the projection the last
// frame set. Points off the screen pan fully to their side.
int sound_pan(const World *world, const Vec3 *pos);

#endif
