#include "search/answer_rows.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>

#include "json/json_document.h"
#include "json/json_tree_builder.h"
#include "json/json_value_text.h"

namespace lirova {
namespace {

constexpr unsigned kEventsBetweenStops = 4096;

// The members of an element that make its row, in the order of kCells.
constexpr std::array<std::string_view, 4> kCellNames = {"title", "author", "url", "lrc"};
constexpr std::array<Text Song::*, 4> kCells = {&Song::title, &Song::singer, &Song::url, &Song::lyrics};

// What length gives for a string: UTF-16 units.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  return units;
}

// The row a member name of an object in data's place selects: the path
// data[k] names the member whose name is k in decimal, without leading zeros.
bool row_of_name(std::string_view name, std::size_t max_rows, std::size_t& row) {
  if (name.empty() || name.size() > 19 || (name.size() > 1 && name[0] == '0')) return false;
  std::uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value >= max_rows) return false;
  row = static_cast<std::size_t>(value);
  return true;
}

// nlohmann's events, sorted as they come: the root, its data, the elements
// that become rows and their cells are followed; everything else is skipped
// by counting brackets. A cell's value is built (arrays and objects within the
// budget) and turned into its text when it ends.
class AnswerEvents {
 public:
  AnswerEvents(std::size_t max_rows, const JsonStop& stop) : max_rows_(max_rows), stop_(stop) {}

  bool null() {
    return scalar([](JsonTreeBuilder& b) { return b.null(); }, Kind::Null);
  }
  bool boolean(bool v) {
    return scalar([v](JsonTreeBuilder& b) { return b.boolean(v); }, Kind::Other);
  }
  bool number_integer(std::int64_t v) {
    return scalar([v](JsonTreeBuilder& b) { return b.number_integer(v); }, Kind::Other);
  }
  bool number_unsigned(std::uint64_t v) {
    return scalar([v](JsonTreeBuilder& b) { return b.number_unsigned(v); }, Kind::Other);
  }
  bool number_float(double v, const std::string& s) {
    return scalar([&](JsonTreeBuilder& b) { return b.number_float(v, s); }, Kind::Other);
  }
  bool string(std::string& v) {
    string_ = &v;
    return scalar([&](JsonTreeBuilder& b) { return b.string(v); }, Kind::String);
  }
  bool binary(JsonValue::binary_t&) { return false; }
  bool start_object(std::size_t n) {
    return open([n](JsonTreeBuilder& b) { return b.start_object(n); }, true);
  }
  bool start_array(std::size_t n) {
    return open([n](JsonTreeBuilder& b) { return b.start_array(n); }, false);
  }
  bool end_object() {
    return close([](JsonTreeBuilder& b) { return b.end_object(); });
  }
  bool end_array() {
    return close([](JsonTreeBuilder& b) { return b.end_array(); });
  }
  bool key(std::string& name);
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

  // After a successful parse.
  AnswerRows result();
  bool stopped() const { return stopped_; }
  bool too_large() const { return too_large_; }

 private:
  enum class Kind { Null, String, Other };
  // Where the next value goes.
  enum class Target { Root, Skip, Data, Row, Cell };
  // An open array or object that is followed.
  enum class Frame { Root, DataArray, DataObject, Row };
  struct Open {
    Frame frame;
    std::size_t row = 0;
  };

  bool go() {
    if (++events_ % kEventsBetweenStops == 0 && stop_ && stop_()) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  template <class Event>
  bool to_cell(const Event& event);
  Target target_of_value();
  void start_data();
  void start_row(std::size_t row);
  template <class Event>
  bool scalar(const Event& event, Kind kind);
  template <class Event>
  bool open(const Event& event, bool is_object);
  template <class Event>
  bool close(const Event& event);

  const std::size_t max_rows_;
  const JsonStop& stop_;
  unsigned events_ = 0;
  bool stopped_ = false;
  bool too_large_ = false;

  std::vector<Open> open_;
  std::size_t skip_depth_ = 0;  // brackets open inside a skipped value
  Target next_ = Target::Root;  // after a key: where its value goes
  std::size_t next_row_ = 0;
  bool root_null_ = false;
  std::string* string_ = nullptr;

  // data as it stands: a later data member replaces an earlier one.
  std::vector<Song> rows_;
  std::size_t data_count_ = 0;  // what length("data") gives, or max_rows + 1 for "more"
  std::size_t data_elements_ = 0;
  std::unordered_set<std::string> data_names_;  // distinct names of an object, up to max_rows + 1

  // The cell being built.
  bool in_cell_ = false;
  std::size_t cell_row_ = 0;
  std::size_t cell_ = 0;
  JsonTreeBuilder cell_value_;
  std::size_t cell_values_spent_ = 0;
};

template <class Event>
bool AnswerEvents::to_cell(const Event& event) {
  if (!event(cell_value_)) {
    too_large_ = cell_value_.over_budget();
    return false;
  }
  if (cell_value_.complete()) {
    cell_values_spent_ += cell_value_.values();
    rows_[cell_row_].*kCells[cell_] = json_plain_text(cell_value_.take());
    in_cell_ = false;
  }
  return true;
}

AnswerEvents::Target AnswerEvents::target_of_value() {
  if (open_.empty()) return Target::Root;
  Open& top = open_.back();
  if (top.frame != Frame::DataArray) return next_;
  const std::size_t element = data_elements_++;
  if (element >= max_rows_) return Target::Skip;
  next_row_ = element;
  return Target::Row;
}

void AnswerEvents::start_data() {
  rows_.clear();
  data_count_ = 0;
  data_elements_ = 0;
  data_names_.clear();
}

void AnswerEvents::start_row(std::size_t row) {
  if (rows_.size() <= row) rows_.resize(row + 1);
  rows_[row] = Song{};  // a name that comes again replaces the element
}

template <class Event>
bool AnswerEvents::scalar(const Event& event, Kind kind) {
  if (!go()) return false;
  if (in_cell_) return to_cell(event);
  if (skip_depth_ > 0) return true;
  switch (target_of_value()) {
    case Target::Root: root_null_ = kind == Kind::Null; return true;
    case Target::Skip: return true;
    case Target::Data:
      start_data();
      if (kind == Kind::String) data_count_ = utf16_length(*string_);
      return true;
    case Target::Row: start_row(next_row_); return true;
    case Target::Cell:
      in_cell_ = true;
      cell_value_ = JsonTreeBuilder(kMaxCellValues - cell_values_spent_);
      return to_cell(event);
  }
  return true;
}

template <class Event>
bool AnswerEvents::open(const Event& event, bool is_object) {
  if (!go()) return false;
  if (in_cell_) return to_cell(event);
  if (skip_depth_ > 0) {
    ++skip_depth_;
    return true;
  }
  switch (target_of_value()) {
    case Target::Root:
      if (is_object) {
        open_.push_back({Frame::Root});
      } else {
        skip_depth_ = 1;
      }
      return true;
    case Target::Skip: skip_depth_ = 1; return true;
    case Target::Data:
      start_data();
      open_.push_back({is_object ? Frame::DataObject : Frame::DataArray});
      return true;
    case Target::Row:
      start_row(next_row_);
      if (is_object) {
        open_.push_back({Frame::Row, next_row_});
      } else {
        skip_depth_ = 1;
      }
      return true;
    case Target::Cell:
      in_cell_ = true;
      cell_value_ = JsonTreeBuilder(kMaxCellValues - cell_values_spent_);
      return to_cell(event);
  }
  return true;
}

template <class Event>
bool AnswerEvents::close(const Event& event) {
  if (!go()) return false;
  if (in_cell_) return to_cell(event);
  if (skip_depth_ > 0) {
    --skip_depth_;
    return true;
  }
  if (open_.empty()) return false;
  const Frame frame = open_.back().frame;
  open_.pop_back();
  if (frame == Frame::DataArray) data_count_ = data_elements_;
  if (frame == Frame::DataObject) data_count_ = data_names_.size();
  return true;
}

bool AnswerEvents::key(std::string& name) {
  if (!go()) return false;
  if (in_cell_) return to_cell([&](JsonTreeBuilder& b) { return b.key(name); });
  if (skip_depth_ > 0) return true;
  if (open_.empty()) return false;
  const Open& top = open_.back();
  next_ = Target::Skip;
  switch (top.frame) {
    case Frame::Root:
      if (name == "data") next_ = Target::Data;
      break;
    case Frame::DataObject:
      if (data_names_.size() <= max_rows_) data_names_.insert(name);
      if (row_of_name(name, max_rows_, next_row_)) next_ = Target::Row;
      break;
    case Frame::Row:
      for (std::size_t cell = 0; cell < kCellNames.size(); ++cell) {
        if (name == kCellNames[cell]) {
          next_ = Target::Cell;
          cell_row_ = top.row;
          cell_ = cell;
        }
      }
      break;
    case Frame::DataArray: return false;  // arrays have no keys
  }
  return true;
}

AnswerRows AnswerEvents::result() {
  AnswerRows out;
  if (root_null_) return out;
  out.reading = AnswerReading::Rows;
  out.cut = data_count_ > max_rows_;
  rows_.resize(out.cut ? max_rows_ : data_count_);
  out.rows = std::move(rows_);
  return out;
}

}  // namespace

AnswerRows read_answer_rows(const Text& answer, std::size_t max_rows, const JsonStop& stop) {
  AnswerRows failed;
  // No JSON text holds a NUL byte, and Text ends at one on its way to UTF-8.
  if (answer.find('\0') != Text::npos) return failed;
  try {
    std::string converted;
    std::string_view utf8 = answer;
    if (!ascii_only(answer)) {
      converted = gbk_to_utf8(answer);
      utf8 = converted;
    }
    if (nesting_depth(utf8, JsonDocument::kMaxDepth) < 0) return failed;
    AnswerEvents events(max_rows, stop);
    if (!JsonValue::sax_parse(utf8.data(), utf8.data() + utf8.size(), &events)) {
      if (events.stopped()) failed.reading = AnswerReading::Stopped;
      if (events.too_large()) failed.reading = AnswerReading::TooLarge;
      return failed;
    }
    return events.result();
  } catch (...) {
    // Out of memory: the answer is too large for this machine.
    failed.reading = AnswerReading::TooLarge;
    return failed;
  }
}

}  // namespace lirova
