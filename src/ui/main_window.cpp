/*
 * Runs the search side of the main window: it sends queries and turns their answers into list
 * rows, a status line and the state of the load-more button. One service goes through send_search
 * into finish_query or finish_load_more; the all-services choice goes through send_all_services,
 * where answers arrive one by one in all_services_answer and the round closes in
 * all_services_round_done. Both paths share SearchState, whose type_key picks the path. The answer
 * handlers hold ws and state by reference, so both must outlive a request. Small handlers for the
 * clock, the focus look and the window buttons follow.
 */
#include "ui/main_window.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "music/all_services_search.h"
#include "music/search_session.h"
#include "search/search_answer.h"
#include "ui/control_tables.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

constexpr Rgb kFocusedFrame{3, 155, 229};
constexpr Rgb kSearchLineUnfocused = kSearchTextUnfocused;

// The number stands without spaces, as in "查询成功57条数据"; the two lines below add their note after
// it.
Text found_rows_line(std::int64_t count) { return gbk("查询成功") + decimal(count) + gbk("条数据"); }
// After an answer that held more songs than a page may list.
Text cut_rows_line(std::int64_t count) { return found_rows_line(count) + gbk("（回答过长，余下的未列出）"); }
// After the page that filled the list.
Text full_list_line(std::int64_t count) { return found_rows_line(count) + gbk("（列表已满）"); }

// The status line and a message box say what went wrong; the list stays as it was.
void report_failure(WindowSystem& ws, const Text& text) {
  // Written before the box is asked for, so the reason is already in the window when the box
  // appears.
  ws.set_text(mw::status_line, text);
  ws.dialogs().message_box(text);
}

// The focus goes to the search box through the callback handed to the dialog, not before the box
// is shown.
void report_empty_name(WindowSystem& ws) {
  ws.dialogs().message_box(gbk("歌曲名称不能为空！"), [&ws] { ws.set_focus(mw::search_box); });
}

// Marks one tab and sets every other one back to plain, so the caller need not know which tab was
// selected before.
void show_selected_tab(WindowSystem& ws, const Service& service) {
  ws.set_tab_style(tab_of(service), kSelectedTabStyle);
  ws.set_tab_colour(tab_of(service), kSelectedTabColour);
  for (const Service& other : service_table()) {
    if (other.type_key == service.type_key) continue;
    ws.set_tab_style(tab_of(other), kPlainTabStyle);
    ws.set_tab_colour(tab_of(other), kPlainTabColour);
  }
  // The all-services choice is handled apart from the loop over service_table(), so its tab is
  // made plain here unless it is the one selected.
  if (service.type_key != kAllServicesKey) {
    ws.set_tab_style(tab_of(all_services_choice()), kPlainTabStyle);
    ws.set_tab_colour(tab_of(all_services_choice()), kPlainTabColour);
  }
}

// A key the table does not know is its own caption. That case returns a reference to the argument,
// so the argument must outlive the use of the result.
const Text& name_of(const Text& type_key) {
  for (const Service& service : service_table())
    if (service.type_key == type_key) return service.name;
  return type_key;
}

// "酷我：无法连接到搜索服务", services failing the same way named together
// ("酷我、QQ：..."), in the order of their tabs.
Text failures_line(const AllServicesSearch& all) {
  // Causes stay in the order in which they first turn up, which a map sorted by cause would not
  // keep.
  std::vector<std::pair<Text, Text>> causes;  // cause, captions
  for (const ServiceSearch& service : all.services) {
    // Neither a service without a failure nor one whose search was cancelled is named, so the line
    // is empty when nothing went wrong.
    if (service.failure.failure == SearchFailure::None || service.failure.failure == SearchFailure::Cancelled) continue;
    const Text cause = failure_cause(service.failure);
    const Text& caption = name_of(service.type_key);
    auto same = std::find_if(causes.begin(), causes.end(), [&](const auto& known) { return known.first == cause; });
    // If two services fail with cause A and a third with B, the first adds an entry, the second
    // joins its captions with "、", and the third adds another entry; the line then reads
    // "first、second：A，third：B".
    if (same == causes.end()) {
      causes.emplace_back(cause, caption);
    } else {
      same->second += gbk("、") + caption;
    }
  }
  Text line;
  for (const auto& [cause, captions] : causes) {
    if (!line.empty()) line += gbk("，");
    line += captions + gbk("：") + cause;
  }
  return line;
}

// "查询成功 57 条数据（酷我：无法连接到搜索服务）"; while answers are still
// due, "加载中... 已有 12 条数据".
Text all_services_line(const AllServicesSearch& all, std::int64_t count) {
  Text line = gbk(all.waiting > 0 ? "加载中... 已有 " : "查询成功 ") + decimal(count) + gbk(" 条数据");
  if (const Text failures = failures_line(all); !failures.empty()) line += gbk("（") + failures + gbk("）");
  return line;
}

// The rows of one service's page go in at their ranked places; a first page
// of a load-more round lands after every listed row and is shown as a page.
void list_merged(WindowSystem& ws, SearchState& state, AllServicesSearch& all, const ServiceSearch& service,
                 std::vector<Song> rows) {
  // Read before add_page grows the list: it is the index that the first appended row would get.
  const std::size_t before = state.results.size();
  SongMerge::Added added =
      all.merge.add_page(state.results, service.type_key, service.pages, std::move(rows), kMaxListedRows);
  if (added.rows.empty()) return;
  // Tells a block at the end from rows scattered through the list. With 60 rows before and rows
  // 60, 61 and 62 added, the front is 60 and the back is 60 + 3 - 1 = 62, so they are shown as
  // appended. Rows 58, 60 and 61 fail the test at the front and are shown as inserted.
  if (all.is_load_more && added.rows.front() == before && added.rows.back() == before + added.rows.size() - 1) {
    ws.result_list().show_appended(before, added.rows.size());
  } else {
    ws.result_list().show_inserted(added.rows);
  }
}

void all_services_answer(WindowSystem& ws, SearchState& state, AllServicesSearch& all, ServiceSearch& service,
                         SearchResult& answer) {
  if (answer.failure == SearchFailure::None && !all.listed) {
    // The first answer of a query replaces the list; a failure alone keeps it.
    all.listed = true;
    // The old query's rows have to go before list_merged ranks the new ones into state.results, or
    // the two queries would mix.
    clear_result_list(ws, state);
    ws.shorten_control(mw::result_list, kFilledResultListTrim);
  }
  if (answer.failure == SearchFailure::None) list_merged(ws, state, all, service, std::move(answer.rows));
  // Progress is written only while other answers are due; the closing line belongs to
  // all_services_round_done.
  if (all.waiting > 0) {
    ws.set_text(mw::status_line, all_services_line(all, static_cast<std::int64_t>(state.results.size())));
  }
}

void all_services_round_done(WindowSystem& ws, SearchState& state, AllServicesSearch& all) {
  const auto listed = static_cast<std::int64_t>(state.results.size());
  // Put back ahead of the early return below, so the button loses its waiting caption whatever the
  // round brought.
  if (all.is_load_more) ws.set_text(mw::load_more_button, design_text(mw::load_more_button));
  if (!all.listed) {
    // Every service failed: nothing of this query is listed.
    report_failure(ws, gbk("没找到：") + failures_line(all));
    return;
  }
  // The button stays only if some service may have more and the list has room; a full list could
  // not take another page.
  state.more_expected = any_more_expected(all) && state.results.size() < kMaxListedRows;
  ws.set_visible(mw::load_more_button, state.more_expected);
  // Fullness is tested first because a full list also clears more_expected, and would otherwise be
  // reported as "没有更多了" after a load-more.
  if (state.results.size() >= kMaxListedRows) {
    ws.set_text(mw::status_line, full_list_line(listed));
  } else if (all.is_load_more && !state.more_expected) {
    ws.set_text(mw::status_line, gbk("没有更多了"));
  } else {
    ws.set_text(mw::status_line, all_services_line(all, listed));
  }
}

void send_all_services(WindowSystem& ws, SearchState& state, std::shared_ptr<AllServicesSearch> all, bool is_load_more,
                       std::function<void()> on_page) {
  // Taken before the call moves the shared pointer away, since the handlers built in the same call
  // need the object too.
  AllServicesSearch* round = all.get();
  send_all_services_search(
      state, std::move(all), is_load_more,
      [&ws, &state, round](ServiceSearch& service, SearchResult& answer) {
        all_services_answer(ws, state, *round, service, answer);
      },
      [&ws, &state, round, on_page = std::move(on_page)] {
        all_services_round_done(ws, state, *round);
        // Runs after the list and the button are up to date, so the callback sees the finished
        // round. A plain query passes an empty function, which must not be called.
        if (on_page) on_page();
      });
}

using SearchAnswer = SearchResult;

void finish_query(WindowSystem& ws, SearchState& state, SearchAnswer& answer) {
  // Tested before anything is cleared, which is what keeps the old list after a failed query.
  if (answer.failure != SearchFailure::None) {
    report_failure(ws, failure_text(answer));
    return;
  }
  clear_result_list(ws, state);
  // Counts the rows that went in, which can be fewer than the answer held because list_page stops
  // at kMaxListedRows.
  const auto count = static_cast<std::int64_t>(list_page(state.results, ws.result_list(), std::move(answer.rows)));
  ws.shorten_control(mw::result_list, kFilledResultListTrim);
  state.more_expected = true;
  ws.set_visible(mw::load_more_button, true);
  ws.set_text(mw::status_line, answer.cut ? cut_rows_line(count) : found_rows_line(count));
}

void finish_load_more(WindowSystem& ws, SearchState& state, SearchAnswer& answer) {
  // Comes before the three early returns, so failure, an empty page and a full list all give the
  // button its caption back.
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
  // Read before the rows are moved into list_page, after which their number can no longer be
  // relied on.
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
  // The note about left-out songs is due if the answer itself was cut or if fewer rows went in
  // than were offered: 30 offered and 28 appended count as cut.
  const bool cut = answer.cut || appended < offered;
  ws.set_text(mw::status_line, cut ? cut_rows_line(listed) : found_rows_line(listed));
}

// Calls on_page after each outcome of the overload above, failures and empty pages included, so
// whoever waits for the page is not left waiting.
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
  state.all_services.reset();
  for (const Service& service : service_table()) {
    if (service.type_key == state.type_key) show_selected_tab(ws, service);
  }
  ws.set_focus(mw::search_box);
  state.page = 1;
}

bool abandon_search(WindowSystem& ws, SearchState& state) {
  // Read before the cancel, so the result does not hang on what cancel_search leaves in the state.
  const bool was_load_more = state.in_flight_is_load_more;
  if (!cancel_search(state)) return false;
  if (was_load_more) ws.set_text(mw::load_more_button, design_text(mw::load_more_button));
  return true;
}

// The request of the old service is dropped before the list is emptied, so its answer cannot fill
// the list of the new one.
void select_service(WindowSystem& ws, SearchState& state, const Service& service) {
  const bool abandoned = abandon_search(ws, state);
  show_selected_tab(ws, service);
  clear_result_list(ws, state);
  state.more_expected = false;
  ws.set_visible(mw::load_more_button, false);
  // Must be set before run_query, which chooses between one service and all of them by this key.
  state.type_key = service.type_key;
  state.all_services.reset();
  // A keyword in the box is looked up on the new service at once.
  if (!ws.text(mw::search_box).empty()) {
    // run_query writes its own status line, so only the other branch has to clear the text an
    // abandoned request left behind.
    run_query(ws, state);
  } else if (abandoned) {
    ws.set_text(mw::status_line, Text());
  }
}

std::size_t list_page(SongList& listed, SongListView& view, std::vector<Song> page) {
  // The old size is where the new rows begin: with 60 listed and 30 added, the view is told of 30
  // rows from row 60. If nothing fits, the view is not called.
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
  // Keeps the keyword as it was when the query was sent; the user may edit the box while the
  // answer is due.
  state.last_keyword = keyword;
  if (state.type_key == kAllServicesKey) {
    state.all_services = new_all_services_search(keyword);
    send_all_services(ws, state, state.all_services, false, {});
    return;
  }
  // Drops the round of an earlier all-services query, so its merge is not carried along with the
  // list of one service.
  state.all_services.reset();
  send_search(state, keyword, false, [&ws, &state](SearchAnswer& answer) { finish_query(ws, state, answer); });
}

void load_more(WindowSystem& ws, SearchState& state, std::function<void()> on_page) {
  // A load-more waits its turn, unlike run_query, which replaces the request in flight.
  if (state.in_flight) return;
  if (state.type_key == kAllServicesKey) {
    // Nothing to go on from until a query of every service listed rows.
    if (!state.all_services || !state.all_services->listed || !can_load_more(state)) return;
    ws.set_text(mw::status_line, gbk("加载中..."));
    ws.set_text(mw::load_more_button, gbk("请稍等..."));
    // Goes on with the same AllServicesSearch, so the new pages are merged with what the earlier
    // rounds already placed.
    send_all_services(ws, state, state.all_services, true, std::move(on_page));
    return;
  }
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
  // Weekdays count from 1 for Sunday, so 1 reads index 0 ("日") and 7 reads index 6 ("六"). The
  // check keeps the index inside the table.
  if (reading.weekday < 1 || reading.weekday > 7) return std::nullopt;
  return reading.display + gbk("  星期") + gbk(kWeekdays[reading.weekday - 1]);
}

// A reading without a valid weekday leaves the previous line standing.
void clock_tick(WindowSystem& ws) {
  if (const std::optional<Text> line = clock_line(ws.clock().now())) ws.set_text(mw::clock_line, *line);
}

void search_box_focus_in(WindowSystem& ws) {
  ws.set_text_colour(mw::search_box, kSearchTextFocused);
  ws.set_line_colour(mw::search_frame, kFocusedFrame);
}

void search_box_focus_out(WindowSystem& ws) {
  ws.set_text_colour(mw::search_box, kSearchTextUnfocused);
  ws.set_line_colour(mw::search_frame, kSearchLineUnfocused);
}

void minimise_main_window(WindowSystem& ws) { ws.minimise_window(WindowId::Main); }

void close_main_window(WindowSystem& ws) { ws.destroy_window(WindowId::Main); }

void join_group(WindowSystem& ws, const Settings& settings) { ws.browser().open(settings.group_join_url); }

}  // namespace lirova::ui
