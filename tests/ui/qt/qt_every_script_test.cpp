// Titles, singers and keywords in many scripts through the real main window
// against a local aggregator: the exact request body, the cells, the
// clipboard and the now-playing line after a play, and the saved file's name.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "aggregator/wav.h"
#include "shown_list.h"
#include "support/every_script.h"
#include "support/local_aggregator.h"
#include "support/local_http_servers.h"
#include "support/real_main_window.h"
#include "support/test_files.h"
#include "ui/controls.h"
#include "ui/qt/qt_window_system.h"
#include "ui/ui_logic.h"

namespace lirova::ui::qt {
namespace {

namespace fs = std::filesystem;
namespace mw = main_window;
using lirova::testing::kEveryScript;
using lirova::testing::percent_encoded_utf8;
using lirova::testing::RawHttpPeer;
using lirova::testing::RawReply;
using lirova::testing::request_body;

std::string json_string(std::string_view utf8) { return "\"" + std::string(utf8) + "\""; }

class EveryScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running());
    ASSERT_FALSE(downloads_.path().empty());
    ASSERT_TRUE(app_.wait_until_active());
  }

  // One row per search: the script asked for, written as raw UTF-8 JSON.
  RawReply answer(const std::string& request) {
    if (request.rfind("POST ", 0) != 0) {
      // A tone that really sounds: the now-playing line waits for that.
      return RawReply{"HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " + std::to_string(tone_.size()) +
                      "\r\n\r\n" + tone_};
    }
    const auto& s = kEveryScript[current_];
    const std::string body = "{\"data\":[{\"title\":" + json_string(s.title) + ",\"author\":" + json_string(s.singer) +
                             ",\"url\":" + json_string(song_url()) + "}]}";
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body};
  }

  std::string song_url() const {
    return "http://127.0.0.1:" + std::to_string(server_.port()) + "/song/" + std::to_string(current_) + ".wav";
  }

  // The POSTs alone: the player may fetch the song it plays at any time.
  std::vector<std::string> searches() const {
    std::vector<std::string> posts;
    for (const std::string& request : server_.requests())
      if (request.rfind("POST ", 0) == 0) posts.push_back(request);
    return posts;
  }

  QWidget* widget(Control control) const { return app_.widget(control); }

  std::size_t current_ = 0;
  // Long enough that no song ends, and the player goes on, within a script.
  const std::string tone_ = sample::make_tone_wav(440.0, 8000, 60.0);
  RawHttpPeer server_{[this](const std::string& request) { return answer(request); }};
  lirova::testing::TempDir downloads_{"lirova-every-script"};
  lirova::testing::RealMainWindow app_{lirova::testing::loopback_aggregator_settings(server_.port()), nullptr,
                                       downloads_.string()};
  QtWindowSystem& ws_ = app_.ws();
};

TEST_F(EveryScript, SearchListCopyPlayAndSave) {
  auto* box = qobject_cast<QLineEdit*>(widget(mw::search_box));
  auto* list = qobject_cast<QAbstractItemView*>(widget(mw::result_list));
  auto* status = qobject_cast<QLabel*>(widget(mw::status_line));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(status, nullptr);

  for (current_ = 0; current_ < std::size(kEveryScript); ++current_) {
    const auto& s = kEveryScript[current_];
    SCOPED_TRACE(s.label);
    const std::size_t sent = searches().size();
    box->setText(QString::fromUtf8(s.keyword));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws_.text(mw::status_line) == gbk("查询成功1条数据"); }));

    ASSERT_EQ(searches().size(), sent + 1);
    const std::string body = request_body(searches().back());
    EXPECT_EQ(body, "input=" + percent_encoded_utf8(s.keyword) + "&filter=name&type=netease&page=1");

    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 1).data().toString(), QString::fromUtf8(s.title));
    EXPECT_EQ(model->index(0, 2).data().toString(), QString::fromUtf8(s.singer));
    const QModelIndex row = model->index(0, 1);
    EXPECT_EQ(gbk_to_utf8(shown_cell(ws_, 0, 1)), s.title);

    // The rows are laid out once the event loop has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(row).isValid(); }));
    // As a mouse does it: a click, then the second press of the double-click.
    const QPoint centre = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return QApplication::clipboard()->text() == QString::fromStdString(song_url());
    })) << QApplication::clipboard()->text().toStdString();
    const QString playing = QString::fromUtf8("“现在为您播放的是:  《") + QString::fromUtf8(s.singer) +
                            QString::fromUtf8("》  的  《") + QString::fromUtf8(s.title) + QString::fromUtf8("》” ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == playing; }, 20000)) << status->text().toStdString();

    QTest::mouseClick(widget(mw::download_button), Qt::LeftButton);
    const fs::path saved = downloads_ / (std::string(s.singer) + " - " + s.title + ".wav");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(saved); }, 10000))
        << saved << " not among " << ::testing::PrintToString(lirova::testing::files_in(downloads_.path()));
  }
}

}  // namespace
}  // namespace lirova::ui::qt
