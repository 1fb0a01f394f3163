/*
 * Turns the arguments into a CommandLine value holding the action, its text and an exit code;
 * nothing is printed here and the process is not ended.
 */
#include "app/command_line.h"

#include <algorithm>

#include "app/version.h"

namespace lirova {
namespace {

constexpr int kUsageExitCode = 2;

std::string usage() {
  return "用法：lirova [选项]\n"
         "\n"
         "Lirova 在六个音乐平台上搜索、试听和下载歌曲。\n"
         "\n"
         "选项：\n"
         "  --help     显示本帮助并退出\n"
         "  --version  显示版本并退出\n"
         "  --hidden   启动时不显示窗口（从托盘图标打开）\n"
         "\n"
         "设置文件：~/.config/lirova/settings.ini（环境变量 LIROVA_SETTINGS 可另指文件）\n"
         "LIROVA_DEBUG=1：在标准错误上说明搜索、播放、下载或反馈失败的原因\n";
}

}  // namespace

// Expects the arguments without the program's name, which would otherwise be reported as
// unrecognised.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  if (args.size() == 1 && args[0] == "--hidden") {
    CommandLine run;
    run.hidden = true;
    return run;
  }
  if (args.size() == 1 && args[0] == "--help") return {CommandLineAction::Help, usage(), 0};
  if (args.size() == 1 && args[0] == "--version") {
    return {CommandLineAction::Version, std::string("Lirova ") + LIROVA_VERSION + "\n", 0};
  }
  // Lone valid options have already returned, so finding no unknown argument here means several
  // valid ones were given, as in "--help --version" or "--hidden --hidden". Otherwise the first
  // unknown one is named.
  const auto wrong = std::find_if(args.begin(), args.end(), [](const std::string& arg) {
    return arg != "--help" && arg != "--version" && arg != "--hidden";
  });
  const std::string problem =
      wrong == args.end() ? "lirova：只能给出一个选项\n" : "lirova：无法识别的参数“" + *wrong + "”\n";
  return {CommandLineAction::Error, problem + "\n" + usage(), kUsageExitCode};
}

}  // namespace lirova
