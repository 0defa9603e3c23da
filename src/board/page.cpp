// The page: a heading, a line on what the names are, and the twelve boards as tables.
#include "board/page.h"

#include <stdio.h>

#include <vector>

#include "board/board_names.h"
#include "board/limits.h"
#include "history/pace.h"

// All the page's look, inline: the page asks for nothing else.
static const char PAGE_HEAD[] =
   "<!DOCTYPE html>\n"
   "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
   "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
   "<title>dunecoil: the board of proved scores</title>\n"
   "<style>\n"
   "body { font-family: sans-serif; margin: 2em; background: #f4f1ea; color: #222; }\n"
   "table { border-collapse: collapse; margin: 0 0 2em 0; }\n"
   "th, td { padding: 0.2em 0.8em; border-bottom: 1px solid #ccc; text-align: left; }\n"
   "td.n { text-align: right; }\n"
   "</style>\n</head>\n<body>\n"
   "<h1>dunecoil: the board of proved scores</h1>\n"
   "<p>Every game below was replayed from its file by this board before it was ranked; "
   "download one and open it with dunecoil to watch it.</p>\n"
   "<p>Names are not accounts: a name is whatever the player typed, and anyone may type it.</p>\n"
   "<p>A replay proves every step of a game, not the speed it was played at: "
   "a game's pace is the one its file names.</p>\n";

// Works byte by byte from the original text, so the & of an entity just written is never escaped
// again: "<b" gives "&lt;b". Bytes of a multi-byte UTF-8 character match no case and pass through
// unchanged.
std::string page_escape(const std::string &text)
{
   std::string out;
   for (char c : text) {
      switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
      }
   }
   return out;
}

// Minutes are not carried into hours, so 3725 seconds read "62:05".
std::string page_time(uint32_t seconds)
{
   char text[32];
   snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
   return text;
}

std::string page_date(int64_t seconds)
{
   // The civil date of a count of days since 1970-01-01, in whole eras of
   // 400 years from 0000-03-01, by arithmetic alone: the C library's
   // gmtime_r takes a lock of the whole process on every call, and a page
   // asks for a date on every row.
   int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
   // 719468 is the number of days from 0000-03-01 to 1970-01-01. Starting the year in March puts
   // the leap day last, so it never shifts the months before it.
   days += 719468;
   // An era of 400 years has 146097 days. C++ division rounds toward zero, so a negative count is
   // lowered by 146096 first to round down; day_of_era then stays within 0 to 146096.
   int64_t era = (days >= 0 ? days : days - 146096) / 146097;
   int64_t day_of_era = days - era * 146097;
   // The leap days are taken out before dividing by 365. For 2000-02-29, day 11016 since 1970,
   // days is 730484, era 4 and day_of_era 146096, which gives (146096 - 100 + 4 - 1) / 365 = 399.
   int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
                          day_of_era / 146096) / 365;
   int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
   // From March on, each five months hold 153 days (31, 30, 31, 30, 31). In the same example
   // day_of_year is 365, so shifted_month is 1827 / 153 = 11, which is February, and the day is
   // 365 - 337 + 1 = 29.
   int64_t shifted_month = (5 * day_of_year + 2) / 153;
   int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
   int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
   // January and February belong to the March year begun before them, so they get one more: 399 +
   // 1600 + 1 = 2000.
   int64_t year = year_of_era + era * 400 + (month <= 2);
   char text[64];
   snprintf(text, sizeof text, "%04lld-%02lld-%02lld", (long long)year, (long long)month,
            (long long)day);
   return text;
}

// Of the entry's fields only the name is free text typed by a player, so it alone goes through
// page_escape.
static void page_row(const BoardEntry &entry, int place, std::string *html)
{
   *html += "<tr><td class=\"n\">";
   *html += std::to_string(place);
   *html += "</td><td>";
   *html += page_escape(entry.name.empty() ? "(no name)" : entry.name);
   *html += "</td><td class=\"n\">";
   *html += std::to_string(entry.score);
   *html += "</td><td class=\"n\">";
   *html += std::to_string(entry.length);
   *html += "</td><td class=\"n\">";
   *html += page_time(entry.seconds);
   *html += "</td><td>";
   *html += page_date(entry.uploaded);
   *html += "</td><td><a href=\"/replays/";
   *html += entry.id;
   *html += ".dcreplay\">download</a></td></tr>\n";
}

static void page_table(int pace, int lod, const std::vector<BoardEntry> &entries, std::string *html)
{
   std::string title = std::string(board_pace_word(pace)) + " pace, " + board_lod_word(lod) +
                       " detail";
   std::string slug = board_names_slug(board_pace_word(pace)) + "-" +
                      board_names_slug(board_lod_word(lod));
   *html += "<h2 id=\"" + slug + "\">" + page_escape(title) + "</h2>\n";
   // The heading is already written, so an empty board keeps its link target but has no table
   // element.
   if (entries.empty()) {
      *html += "<p>No game yet.</p>\n";
      return;
   }
   *html += "<table id=\"board-" + slug + "\">\n<tr><th>Place</th><th>Name</th><th>Score</th>"
            "<th>Length</th><th>Time</th><th>Date</th><th>File</th></tr>\n";
   // A place is just the position in the list, so the entries must come best first.
   for (size_t i = 0; i < entries.size(); i++)
      page_row(entries[i], (int)i + 1, html);
   *html += "</table>\n";
}

bool page_render(Store *store, std::string *html)
{
   // Every board read at once, in the order the page shows them.
   std::vector<std::pair<int, int>> boards;
   for (int pace = 0; pace < PACE_COUNT; pace++)
      for (int lod = BOARD_LOD_FIRST; lod <= BOARD_LOD_LAST; lod++)
         boards.emplace_back(pace, lod);
   std::vector<std::vector<BoardEntry>> entries;
   if (!store->boards(boards, BOARD_BEST, &entries))
      return false;
   *html = PAGE_HEAD;
   // entries[i] belongs to boards[i], so the store must answer in the order asked. *html is first
   // written after that read succeeds, so a failure leaves it untouched.
   for (size_t i = 0; i < boards.size(); i++)
      page_table(boards[i].first, boards[i].second, entries[i], html);
   *html += "</body>\n</html>\n";
   return true;
}
