// Small helpers the end-to-end tests share: pauses, waits on a condition, whole files and a command's output.
#ifndef DUNECOIL_E2E_HELPERS_H
#define DUNECOIL_E2E_HELPERS_H

#include <functional>
#include <string>

// Sleeps the calling thread for `ms` milliseconds.
void sleep_ms(int ms);

// Asks `done` until it says true (then true) or `timeout_ms` have passed
// (then false), sleeping `poll_ms` milliseconds between two questions.
bool wait_until(const std::function<bool()> &done, int timeout_ms, int poll_ms = 30);

// The whole content of the file at `path`; "" when it cannot be read.
std::string file_bytes(const std::string &path);

// What `command`, run by the shell, prints on its standard output; ""
// when it cannot be started.
std::string command_output(const std::string &command);

#endif
