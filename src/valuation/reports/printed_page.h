// The printed page both reports lay out: 66 lines, the page heading's
// first, then the report's own, then line feeds to the page's end, so that
// the next page's heading starts at the top of a sheet.
#pragma once

#include <string>

constexpr int PRINTED_PAGE_LINES = 66;

// The lines a printed text takes: its line feeds.
int printed_lines(const std::string& text);
// The line feeds that end a page on which `lines_used` lines are printed;
// none when they fill it.
std::string page_end_feeds(int lines_used);
