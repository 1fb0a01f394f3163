// Hostile peers against the real main window, offscreen: an aggregator whose
// titles, singers and lyrics are markup naming a FIFO, or lyrics built to
// multiply, and a song server whose reason phrase is such markup.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>
#include <nlohmann/json.hpp>
#include <string>

#include "lyrics/lrc.h"
#include "shown_list.h"
#include "support/fifo_trap.h"
#include "support/hostile_answers.h"
#include "support/local_aggregator.h"
#include "support/local_http_servers.h"
#include "support/real_main_window.h"
#include "support/test_files.h"
#include "ui/controls.h"
#include "ui/qt/downloads_view.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"
#include "ui/qt/qt_window_system.h"

namespace lirova::ui::qt {
namespace {

namespace mw = main_window;
using lirova::testing::FifoTrap;

constexpr int kWaitMs = 20000;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The audit's lyric: 20,000 stamps and then the text, all on one line.
std::string multiplying_lrc() { return repeated("[00:01.00]", 20000) + repeated("la", 10000); }

// What the user reads in a tool-tip: Qt shows it as rich text when it guesses so.
QString shown_tool_tip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

// Asks the widget for its tool-tip as the pointer resting on it would.
QString tool_tip_of(QWidget* widget) {
  QToolTip::hideText();
  const QPoint middle = widget->rect().center();
  QHelpEvent ask(QEvent::ToolTip, middle, widget->mapToGlobal(middle));
  QApplication::sendEvent(widget, &ask);
  return QToolTip::isVisible() ? shown_tool_tip(QToolTip::text()) : QString();
}

// The refused song stays the one shown, rather than another service's copy.
Settings without_switching(Settings settings) {
  settings.switch_service = "off";
  return settings;
}

class HostilePeerText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(trap_.made());
    ASSERT_TRUE(song_server_.running());
    ASSERT_TRUE(app_.wait_until_active());
    strip_ = app_.ws().player_strip_widget();
    ASSERT_NE(strip_, nullptr);
  }

  // Searching for "many" gives the second song lyrics that would multiply.
  std::string answer(bool many_stamps) const {
    nlohmann::json songs = nlohmann::json::array();
    songs.push_back({{"title", markup_},
                     {"author", "<b>singer</b>"},
                     {"url", song_server_.url("/1.mp3")},
                     {"lrc", "[00:00.00]" + markup_}});
    songs.push_back({{"title", "many"},
                     {"author", "stamps"},
                     {"url", song_server_.url("/2.mp3")},
                     {"lrc", many_stamps ? multiplying_lrc() : "[00:00.00]two"}});
    return nlohmann::json{{"code", 200}, {"data", songs}}.dump();
  }

  void double_click_row(int row) {
    auto* list = qobject_cast<QAbstractItemView*>(app_.widget(mw::result_list));
    const QRect area = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, area.center());
  }
  // Paints every widget of the window, as showing it would.
  void paint_all() { (void)app_.window()->grab(); }

  FifoTrap trap_;
  const std::string markup_ = "<img src=\"" + trap_.path() + "\">";
  // Refuses every song with the markup as its reason phrase.
  lirova::testing::RawHttpPeer song_server_{[this](const std::string&) {
    return lirova::testing::RawReply{"HTTP/1.1 404 " + markup_ + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
  }};
  lirova::testing::LocalHttpServer aggregator_{[this](httplib::Server& http) {
    http.Post("/", [this](const httplib::Request& request, httplib::Response& response) {
      response.set_content(answer(request.body.find("input=many") != std::string::npos), "application/json");
    });
  }};
  lirova::testing::TempDir downloads_{"lirova-hostile-downloads"};
  lirova::testing::RealMainWindow app_{
      without_switching(lirova::testing::loopback_aggregator_settings(aggregator_.port())), nullptr,
      downloads_.string()};
  PlayerStrip* strip_ = nullptr;
};

TEST_F(HostilePeerText, MarkupFromPeersShowsAsWrittenAndReadsNoFile) {
  QtWindowSystem& ws = app_.ws();
  const QString markup = QString::fromStdString(markup_);
  ASSERT_TRUE(app_.search("x"));
  EXPECT_EQ(to_qstring(shown_cell(ws, 0, 1)), markup);
  paint_all();

  // Played: the song server refuses it with the markup as its reason.
  double_click_row(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip_->engine().state() == MediaEngine::State::Error; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip_->lyrics().lines.size() == 1; }, kWaitMs));
  QTest::mouseClick(strip_->findChild<QToolButton*>(QStringLiteral("lyrics_button")), Qt::LeftButton);
  // Downloaded: the downloads view names the song, and the song server
  // refuses it.
  QTest::mouseClick(app_.widget(mw::download_button), Qt::LeftButton);
  QPushButton* summary = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        summary = app_.window()->findChild<QPushButton*>(QStringLiteral("download_summary"));
        return summary != nullptr && summary->text().contains(QStringLiteral("失败"));
      },
      kWaitMs));
  summary->click();
  auto* view = app_.window()->findChild<DownloadsView*>(QStringLiteral("downloads_view"));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->table()->rowCount(), 1);
  paint_all();
  (void)view->grab();

  // Each sink shows the text as it came.
  QTableWidgetItem* song_cell = view->table()->item(0, 0);
  EXPECT_EQ(song_cell->text(), QStringLiteral("<b>singer</b> - ") + markup);
  const QPoint middle = view->table()->visualItemRect(song_cell).center();
  QToolTip::hideText();
  QHelpEvent ask(QEvent::ToolTip, middle, view->table()->viewport()->mapToGlobal(middle));
  QApplication::sendEvent(view->table()->viewport(), &ask);
  EXPECT_EQ(QToolTip::isVisible() ? shown_tool_tip(QToolTip::text()) : QString(), song_cell->text());
  EXPECT_EQ(strip_->lyric_line()->text(), markup);
  EXPECT_EQ(strip_->lyrics_panel()->line_text(0), markup);
  EXPECT_TRUE(strip_->lyrics_panel()->isVisible());
  EXPECT_EQ(tool_tip_of(strip_->findChild<QToolButton*>(QStringLiteral("play_button"))),
            QStringLiteral("无法播放：%1\n点击重试").arg(strip_->engine().error_text()));
  EXPECT_TRUE(to_qstring(ws.text(mw::status_line)).startsWith(QStringLiteral("无法播放：")));
  QToolTip::hideText();

  EXPECT_EQ(trap_.reads(), 0) << "rich text read the file its image names";
}

// Lyrics that would multiply are bounded and read off the interface thread;
// reading them for a song already left is thrown away.
TEST_F(HostilePeerText, LyricsThatMultiplyStayBoundedAndLateOnesAreDropped) {
  const long rss_before = lirova::testing::peak_rss_mib();
  ASSERT_TRUE(app_.search("many"));
  double_click_row(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip_->lyrics().lines.size() == 1; }, kWaitMs));
  // Next, as the strip's button or a desktop panel over MPRIS asks for it.
  auto* next = strip_->findChild<QToolButton*>(QStringLiteral("next_button"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return next->isEnabled(); }, kWaitMs));
  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip_->engine().song().title == "many"; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !strip_->lyrics().lines.empty(); }, kWaitMs));
  const ShownLyrics& shown = strip_->lyrics();
  EXPECT_EQ(shown.lines.size(), kMaxStampsPerLine);
  ASSERT_EQ(shown.lyrics.texts.size(), 1u);
  EXPECT_EQ(shown.lyrics.texts[0].size(), kMaxLyricTextBytes);
  EXPECT_EQ(strip_->lyrics_panel()->line_count(), static_cast<int>(kMaxStampsPerLine));
  // Unbounded, the copies came to gigabytes.
  EXPECT_LT(lirova::testing::peak_rss_mib() - rss_before, 200);

  // A song left before its lyrics are read: only the later song's show.
  QtWindowSystem& ws = app_.ws();
  const Text url = shown_cell(ws, 1, 3);
  ws.player_strip().play(Song{"left", "s", url, multiplying_lrc(), ""}, 1001);
  EXPECT_TRUE(strip_->lyrics().lines.empty()) << "read on a worker, not in the call";
  ws.player_strip().play(Song{"kept", "s", url, "[00:00.00]kept", ""}, 1002);
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs));
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(strip_->lyrics().lines.size(), 1u);
  EXPECT_EQ(strip_->lyrics().lines[0], QStringLiteral("kept"));
}

}  // namespace
}  // namespace lirova::ui::qt
