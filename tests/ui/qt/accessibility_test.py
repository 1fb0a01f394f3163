"""What a screen reader finds in the real window, read through AT-SPI.

Run by accessibility_test.sh, on a private session bus with the
accessibility bus up and Lirova started against a local sample aggregator.
"""
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DESIGNER_NAME = re.compile(r"^(超级按钮|透明标签|图片框|外形框|编辑框|超级列表框|列表框|播放器|超文本浏览框|时钟)\d+$")
# Roles a user acts on or reads: each needs a name of its own.
NAMED_ROLES = {"push button", "toggle button", "check box", "slider", "page tab", "text", "table", "list"}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def wait_until(condition, seconds=20.0):
    loop = GLib.MainLoop()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        GLib.timeout_add(100, loop.quit)
        loop.run()
    return condition()


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def find(root, role, name):
    for node in walk(root):
        if node.get_role_name() == role and node.get_name() == name:
            return node
    return None


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def application():
    def lirova():
        desktop = Atspi.get_desktop(0)
        return next((app for app in children(desktop) if app.get_name() == "Lirova"), None)

    wait_until(lambda: lirova() is not None and lirova().get_child_count() > 0, 60)
    return lirova()


# A sanitized build answers slowly, above all while it opens the media stack.
Atspi.set_timeout(20000, 60000)

events = []


def record(event):
    try:
        events.append((event.type, event.source.get_role_name(), event.source.get_name()))
    except GLib.Error:
        pass


listener = Atspi.EventListener.new(record)
for kind in ("object:property-change:accessible-name", "object:property-change:accessible-value"):
    listener.register(kind)

app = application()
check(app is not None, "Lirova is on the accessibility bus")
if app is None:
    sys.exit(1)
window = next(children(app))

# Every control a user meets has a name of its own, never the designer's.
for node in walk(window):
    role, name = node.get_role_name(), node.get_name()
    check(not DESIGNER_NAME.match(name), f"{role} named by its designer's name {name!r}")
    if role in NAMED_ROLES and showing(node):
        check(name.strip() != "", f"a {role} without a name")

expected = [("page tab", tab) for tab in ("网易", "QQ", "酷狗", "酷我", "虾米", "百度", "全部")] + [
    ("push button", "查询"), ("push button", "菜单"), ("push button", "最小化"), ("push button", "关闭"),
    ("push button", "下载"), ("push button", "加入QQ群"), ("push button", "上一首"), ("push button", "下一首"),
    ("push button", "播放"), ("text", "搜索歌曲"), ("table", "搜索结果"), ("slider", "播放进度"),
]
for role, name in expected:
    check(find(window, role, name) is not None, f"a {role} named {name!r}")

status_line = next((node for node in walk(window) if node.get_role_name() == "status bar"), None)
check(status_line is not None and status_line.get_description() == "状态",
      "the status line is a status bar, described as such")
slider = find(window, "slider", "播放进度")
check(slider is not None and slider.get_description() == "已播放 0:00，共 0:00",
      "the progress slider's value text before a song")

# A search by the screen reader's own means: text into the box, the button's action.
box = find(window, "text", "搜索歌曲")
Atspi.EditableText.set_text_contents(box, "no-such-song-anywhere")
search = find(window, "push button", "查询")
Atspi.Action.do_action(search, 0)
table = find(window, "table", "搜索结果")
check(wait_until(lambda: Atspi.Table.get_n_rows(table) > 0), "the search lists rows")
number = Atspi.Table.get_accessible_at(table, 0, 0)
title = Atspi.Table.get_accessible_at(table, 0, 1).get_name()
singer = Atspi.Table.get_accessible_at(table, 0, 2).get_name()
check(title != "" and singer != "", "the first row has a title and a singer")
check(number.get_name() == f"1，{title}，{singer}",
      f"the first row reads as its number, title and singer, not {number.get_name()!r}")

# The tabs are tabs: pressed by their action, the one shown is selected.
qq = find(window, "page tab", "QQ")
Atspi.Action.do_action(qq, 0)
check(wait_until(lambda: qq.get_state_set().contains(Atspi.StateType.SELECTED)), "a pressed tab is selected")
check(not find(window, "page tab", "网易").get_state_set().contains(Atspi.StateType.SELECTED),
      "only the tab shown is selected")
check(wait_until(lambda: Atspi.Table.get_n_rows(table) > 0), "the tab's search lists rows")

# Playing: the status line is reported as it changes, the slider's value not at all.
del events[:]
play = find(window, "push button", "播放")
Atspi.Action.do_action(play, 0)
check(wait_until(lambda: slider.get_description().startswith("已播放 0:02")), "the slider's value text follows the song")
check(Atspi.Value.get_current_value(slider) >= 2, "the slider's value is the time played")
wait_until(lambda: False, 1.0)  # a second more of events
status = [name for kind, role, name in events if role == "status bar"]
check(any("现在为您播放的是" in name for name in status), f"the now-playing line is reported: {status}")
check(not any(kind.endswith("accessible-value") and role == "slider" for kind, role, _ in events),
      "playing does not report the slider's value")

print("accessibility:", "ok" if not failures else f"{len(failures)} failed", flush=True)
sys.exit(1 if failures else 0)
