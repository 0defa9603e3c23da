// The Controls screen: each action with its keys, a key chosen for one, and the defaults back.
#ifndef DUNECOIL_CONTROLS_H
#define DUNECOIL_CONTROLS_H

// Runs the screen over whatever the screen shows until Back or Escape (or the close button).
// Changes key_table only; main writes it to dunecoil.cfg at the end. Redraws nothing behind it
// when it leaves: the caller does.
void controls_run(void);

#endif
