// The main window's handlers: the search (query, load-more, service tabs),
// the clock line, the search box's focus look and the title-strip buttons.
// Each takes what it works on as parameters and keeps nothing of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "music/settings.h"
#include "search/search_answer.h"
#include "search/search_request.h"
#include "text/text.h"
#include "ui/window_system.h"

namespace lirova::ui {

// Creation of the main window: NetEase, page 1, load-more hidden, focus in the search box.
void init_search_state(WindowSystem& ws, SearchState& state);
// A service tab was pressed: the request in flight is abandoned, and a
// keyword in the search box is looked up on the new service at once.
void select_service(WindowSystem& ws, SearchState& state, const Service& service);

// Searches go through state.client (music/search_session.h) and finish on the
// user-interface thread when the answer is in; one is in flight at a time
// (state.in_flight).
//
// The query button, or Enter in the search box: page 1 of the keyword,
// replacing the list once the answer is in. Supersedes a request in flight;
// a failed query keeps the list.
void run_query(WindowSystem& ws, SearchState& state);
// The load-more button: the next page, appended. Does nothing while a
// request is in flight. on_page runs once the answer is dealt with (rows
// appended, none, or a failure); not when the request is abandoned.
void load_more(WindowSystem& ws, SearchState& state, std::function<void()> on_page = {});
// Abandons the request in flight, if any: it is cancelled and its answer
// dropped; an abandoned load-more gives its page back. True when there was one.
bool abandon_search(WindowSystem& ws, SearchState& state);
// A key in the search box; Enter runs the query.
void search_box_key(WindowSystem& ws, SearchState& state, int key_code);

// Appends a page of songs to the listed ones and shows them; returns how many
// went in. The list never holds more than kMaxListedRows: songs past that are
// left out.
std::size_t list_page(SongList& listed, SongListView& view, std::vector<Song> page);
// Empties the result list.
void clear_result_list(WindowSystem& ws, SearchState& state);

// The clock line for a reading: its display text, two spaces, "星期" and the
// weekday's character. Nothing for a weekday outside 1..7.
std::optional<Text> clock_line(const ClockReading& reading);
// Periodic event of the clock timer.
void clock_tick(WindowSystem& ws);

// The search box's text: black while it has the focus, grey without.
inline constexpr Rgb kSearchTextFocused{0, 0, 0};
inline constexpr Rgb kSearchTextUnfocused{117, 117, 117};
void search_box_focus_in(WindowSystem& ws);
void search_box_focus_out(WindowSystem& ws);

void minimise_main_window(WindowSystem& ws);
void close_main_window(WindowSystem& ws);
// The join-group button: the page goes to the desktop's browser.
void join_group(WindowSystem& ws, const Settings& settings);

}  // namespace lirova::ui
