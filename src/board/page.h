// The board as a web page: plain HTML, every table served from the store, no script and nothing from elsewhere.
#ifndef DUNECOIL_BOARD_PAGE_H
#define DUNECOIL_BOARD_PAGE_H

#include <string>

#include "store/store.h"

// `text` with &, <, >, " and ' written as entities, fit for an element's
// text or a quoted attribute.
std::string page_escape(const std::string &text);

// A game's time as the table shows it: "m:ss".
std::string page_time(uint32_t seconds);

// The day of `seconds` since the epoch as the table shows it, in UTC:
// "YYYY-MM-DD".
std::string page_date(int64_t seconds);

// The whole page: one table per pace and level of detail, its best
// BOARD_BEST games (place, name, score, length, time, date, the file to
// download). Returns false when the store fails.
bool page_render(Store *store, std::string *html);

#endif
