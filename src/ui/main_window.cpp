#include "ui/main_window.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "music/search_session.h"
#include "search/search_answer.h"
#include "ui/control_tables.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

constexpr Rgb kFocusedText{0, 0, 0};
constexpr Rgb kFocusedFrame{3, 155, 229};
constexpr Rgb kUnfocusedGrey{192, 192, 192};

Text found_rows_line(std::int64_t count) { return gbk("查询成功") + decimal(count) + gbk("条数据"); }
// After an answer that held more songs than a page may list.
Text cut_rows_line(std::int64_t count) { return found_rows_line(count) + gbk("（回答过长，余下的未列出）"); }
// After the page that filled the list.
Text full_list_line(std::int64_t count) { return found_rows_line(count) + gbk("（列表已满）"); }

// The status line and a message box say what went wrong; the list stays as it was.
void report_failure(WindowSystem& ws, const Text& text) {
  ws.set_text(mw::status_line, text);
  ws.dialogs().message_box(text);
}

void report_empty_name(WindowSystem& ws) {
  ws.dialogs().message_box(gbk("歌曲名称不能为空！"), [&ws] { ws.set_focus(mw::search_box); });
}

void show_selected_tab(WindowSystem& ws, const Service& service) {
  ws.set_tab_style(tab_of(service), kSelectedTabStyle);
  ws.set_tab_colour(tab_of(service), kSelectedTabColour);
  for (const Service& other : service_table()) {
    if (other.type_key == service.type_key) continue;
    ws.set_tab_style(tab_of(other), kPlainTabStyle);
    ws.set_tab_colour(tab_of(other), kPlainTabColour);
  }
}

using SearchAnswer = SearchResult;

void finish_query(WindowSystem& ws, SearchState& state, SearchAnswer& answer) {
  if (answer.failure != SearchFailure::None) {
    report_failure(ws, failure_text(answer));
    return;
  }
  clear_result_list(ws, state);
  const auto count = static_cast<std::int64_t>(list_page(state.results, ws.result_list(), std::move(answer.rows)));
  ws.set_control_height(mw::result_list, kFilledResultListHeight);
  state.more_expected = true;
  ws.set_visible(mw::load_more_button, true);
  ws.set_text(mw::status_line, answer.cut ? cut_rows_line(count) : found_rows_line(count));
}

void finish_load_more(WindowSystem& ws, SearchState& state, SearchAnswer& answer) {
  ws.set_text(mw::load_more_button, design_text(mw::load_more_button));
  if (answer.failure != SearchFailure::None) {
    // A retry asks for the same page again.
    state.page -= 1;
    report_failure(ws, failure_text(answer));
    return;
  }
  if (answer.rows.empty()) {
    state.more_expected = false;
    ws.set_visible(mw::load_more_button, false);
    ws.set_text(mw::status_line, gbk("没有更多了"));
    return;
  }
  const std::size_t offered = answer.rows.size();
  const std::size_t appended = list_page(state.results, ws.result_list(), std::move(answer.rows));
  const auto listed = static_cast<std::int64_t>(state.results.size());
  if (state.results.size() >= kMaxListedRows) {
    // Nothing more fits: the button would only fetch pages to drop.
    state.more_expected = false;
    ws.set_visible(mw::load_more_button, false);
    ws.set_text(mw::status_line, full_list_line(listed));
    return;
  }
  const bool cut = answer.cut || appended < offered;
  ws.set_text(mw::status_line, cut ? cut_rows_line(listed) : found_rows_line(listed));
}

void finish_load_more(WindowSystem& ws, SearchState& state, SearchAnswer& answer,
                      const std::function<void()>& on_page) {
  finish_load_more(ws, state, answer);
  if (on_page) on_page();
}

}  // namespace

void init_search_state(WindowSystem& ws, SearchState& state) {
  state.more_expected = false;
  ws.set_visible(mw::load_more_button, false);
  state.type_key = "netease";
  for (const Service& service : service_table()) {
    if (service.type_key == state.type_key) show_selected_tab(ws, service);
  }
  ws.set_focus(mw::search_box);
  state.page = 1;
}

bool abandon_search(WindowSystem& ws, SearchState& state) {
  const bool was_load_more = state.in_flight_is_load_more;
  if (!cancel_search(state)) return false;
  if (was_load_more) ws.set_text(mw::load_more_button, design_text(mw::load_more_button));
  return true;
}

void select_service(WindowSystem& ws, SearchState& state, const Service& service) {
  const bool abandoned = abandon_search(ws, state);
  show_selected_tab(ws, service);
  clear_result_list(ws, state);
  state.more_expected = false;
  ws.set_visible(mw::load_more_button, false);
  state.type_key = service.type_key;
  // A keyword in the box is looked up on the new service at once.
  if (!ws.text(mw::search_box).empty()) {
    run_query(ws, state);
  } else if (abandoned) {
    ws.set_text(mw::status_line, Text());
  }
}

std::size_t list_page(SongList& listed, SongListView& view, std::vector<Song> page) {
  const std::size_t first = listed.size();
  const std::size_t added = listed.append(std::move(page), kMaxListedRows);
  if (added > 0) view.show_appended(first, added);
  return added;
}

void clear_result_list(WindowSystem& ws, SearchState& state) {
  state.results.clear();
  ws.result_list().show_cleared();
}

void run_query(WindowSystem& ws, SearchState& state) {
  // A new query supersedes the request in flight.
  abandon_search(ws, state);
  state.page = 1;
  if (ws.text(mw::search_box).empty()) {
    report_empty_name(ws);
    return;
  }
  ws.set_text(mw::status_line, gbk("加载中..."));
  const Text keyword = ws.text(mw::search_box);
  state.last_keyword = keyword;
  send_search(state, keyword, false, [&ws, &state](SearchAnswer& answer) { finish_query(ws, state, answer); });
}

void load_more(WindowSystem& ws, SearchState& state, std::function<void()> on_page) {
  if (state.in_flight) return;
  state.page += 1;
  // A list whose first song has no title is taken for no list at all.
  if (const Song* first = state.results.at(0); first == nullptr || first->title.empty()) {
    report_empty_name(ws);
    return;
  }
  ws.set_text(mw::status_line, gbk("加载中..."));
  ws.set_text(mw::load_more_button, gbk("请稍等..."));
  const Text keyword = ws.text(mw::search_box);
  send_search(state, keyword, true, [&ws, &state, on_page = std::move(on_page)](SearchAnswer& answer) {
    finish_load_more(ws, state, answer, on_page);
  });
}

void search_box_key(WindowSystem& ws, SearchState& state, int key_code) {
  if (key_code == kEnterKey) run_query(ws, state);
}

std::optional<Text> clock_line(const ClockReading& reading) {
  static constexpr const char* kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
  if (reading.weekday < 1 || reading.weekday > 7) return std::nullopt;
  return reading.display + gbk("  星期") + gbk(kWeekdays[reading.weekday - 1]);
}

void clock_tick(WindowSystem& ws) {
  if (const std::optional<Text> line = clock_line(ws.clock().now())) ws.set_text(mw::clock_line, *line);
}

void search_box_focus_in(WindowSystem& ws) {
  ws.set_text_colour(mw::search_box, kFocusedText);
  ws.set_line_colour(mw::search_frame, kFocusedFrame);
}

void search_box_focus_out(WindowSystem& ws) {
  ws.set_text_colour(mw::search_box, kUnfocusedGrey);
  ws.set_line_colour(mw::search_frame, kUnfocusedGrey);
}

void minimise_main_window(WindowSystem& ws) { ws.minimise_window(WindowId::Main); }

void close_main_window(WindowSystem& ws) { ws.destroy_window(WindowId::Main); }

void join_group(WindowSystem& ws, const Settings& settings) { ws.browser().open(settings.group_join_url); }

}  // namespace lirova::ui
