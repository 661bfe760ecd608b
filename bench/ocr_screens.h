#pragma once
// A fixed set of rendered screens for text-recognition benchmarks, and the character accuracy of
// what was read from one of them.
//
// Each screen is drawn with Qt (offscreen) in the fonts the set-up installs: DejaVu for Latin text
// and WenQuanYi Micro Hei for Chinese. Lines run top to bottom in one column, so the text of a
// screen is its lines in order.

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vesk_capture/frame_image.h"
#include "vesk_store/archive/text_line.h"

namespace vesk_bench::ocr {

using vesk_capture::stream::imp::CgImage;

struct Screen {
  std::string name;
  CgImage image;
  std::vector<std::string> lines;  // the text drawn, top to bottom
};

// Qt needs one GUI application per process; the offscreen platform keeps it off any display.
inline void ensure_qt() {
  static std::unique_ptr<QGuiApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "ocr-bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
}

struct Style {
  const char* family;
  int pixel_size;
  QColor ink = Qt::black;
  QColor paper = Qt::white;
};

inline constexpr int kWidth = 2000;
inline constexpr int kHeight = 1250;

// `lines` drawn one under another from the top left of a kWidth × kHeight screen; as many as fit.
inline Screen draw(std::string name, const Style& style, std::vector<std::string> lines, int top = 20) {
  ensure_qt();
  QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(style.paper);
  QFont font(style.family);
  font.setPixelSize(style.pixel_size);
  const QFontMetrics metrics(font);
  const int step = metrics.height() + style.pixel_size / 2;
  std::vector<std::string> drawn;
  {
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(style.ink);
    int y = top;
    for (auto& line : lines) {
      if (y + step > kHeight) break;
      painter.drawText(40, y + metrics.ascent(), QString::fromStdString(line));
      drawn.push_back(std::move(line));
      y += step;
    }
  }
  return Screen{std::move(name),
                CgImage{kWidth, kHeight, static_cast<std::size_t>(canvas.bytesPerLine()),
                        std::vector<std::uint8_t>(canvas.constBits(), canvas.constBits() + canvas.sizeInBytes())},
                std::move(drawn)};
}

// Lines of words drawn from `words`, about `chars` characters (code points) each.
inline std::vector<std::string> lines_of(const std::vector<std::string>& words, std::size_t count, std::size_t chars,
                                         const std::string& gap, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    std::size_t n = 0;
    while (n < chars) {
      const std::string& w = words[rng() % words.size()];
      if (!line.empty()) line += gap, n += gap.size();
      line += w;
      n += QString::fromStdString(w).toUcs4().size();
    }
    out.push_back(std::move(line));
  }
  return out;
}

inline const std::vector<std::string> kEnglishWords = {
    "the", "capture", "window", "should", "return", "value", "before", "meeting", "notes", "project",
    "release", "review", "changes", "branch", "build", "server", "report", "quarterly", "budget", "design",
    "customer", "support", "ticket", "update", "schedule", "tomorrow", "morning", "please", "check", "with",
    "and", "for", "from", "about", "which", "their", "there", "after", "other", "system",
};
// The same words in the two scripts, so that both screens say the same.
inline const std::vector<std::string> kSimplifiedWords = {
    "欢迎", "光临", "数据库", "文件", "系统", "设置", "网络", "应用", "搜索", "时间", "问题", "会议",
    "记录", "用户", "信息", "软件", "开发", "测试", "服务器", "下载", "历史", "内容", "选择", "编辑",
    "显示", "输入", "密码", "确认", "发送", "消息", "关闭", "打开", "保存", "删除", "项目", "报告",
};
inline const std::vector<std::string> kTraditionalWords = {
    "歡迎", "光臨", "資料庫", "檔案", "系統", "設定", "網路", "應用", "搜尋", "時間", "問題", "會議",
    "記錄", "使用者", "資訊", "軟體", "開發", "測試", "伺服器", "下載", "歷史", "內容", "選擇", "編輯",
    "顯示", "輸入", "密碼", "確認", "發送", "訊息", "關閉", "打開", "儲存", "刪除", "專案", "報告",
};
inline const std::vector<std::string> kCodeLines = {
    "int main(int argc, char** argv) {",
    "  auto store = Store::open(path, key);",
    "  if (!store) return fail(store.error());",
    "  for (const auto& line : lines) {",
    "    total += line.size() * 2;",
    "  }",
    "  std::vector<std::string> names = {\"alpha\", \"beta\"};",
    "  const int limit = config[\"limit\"].get<int>();",
    "  // keep the newest frames first",
    "  return std::max(total, limit) - 1;",
    "}",
    "def parse(text: str) -> dict[str, int]:",
    "    result = {k: len(v) for k, v in items}",
    "    return result",
};

// The fixed set: English, Simplified and Traditional Chinese, a mix, code, small text, and a
// typical screen (a window of a dozen lines on an empty desktop).
inline std::vector<Screen> fixed_set() {
  std::vector<Screen> out;
  out.push_back(draw("english", {"DejaVu Sans", 18}, lines_of(kEnglishWords, 60, 95, " ", 1)));
  out.push_back(draw("simplified", {"WenQuanYi Micro Hei", 22}, lines_of(kSimplifiedWords, 60, 40, "", 2)));
  out.push_back(draw("traditional", {"WenQuanYi Micro Hei", 22}, lines_of(kTraditionalWords, 60, 40, "", 2)));
  {
    const auto en = lines_of(kEnglishWords, 20, 60, " ", 3);
    const auto hans = lines_of(kSimplifiedWords, 20, 24, "", 4);
    const auto hant = lines_of(kTraditionalWords, 20, 24, "", 5);
    std::vector<std::string> mixed;
    for (std::size_t i = 0; i < 20; ++i) {
      mixed.push_back(en[i]);
      mixed.push_back(hans[i] + " config.yaml " + hant[i]);
    }
    out.push_back(draw("mixed", {"WenQuanYi Micro Hei", 22}, std::move(mixed)));
  }
  {
    std::vector<std::string> code;
    for (std::size_t i = 0; i < 60; ++i) code.push_back(kCodeLines[i % kCodeLines.size()]);
    out.push_back(draw("code", {"DejaVu Sans Mono", 16, QColor(220, 220, 210), QColor(30, 30, 34)}, std::move(code)));
  }
  out.push_back(draw("small", {"DejaVu Sans", 12}, lines_of(kEnglishWords, 100, 150, " ", 6)));
  out.push_back(draw("typical", {"DejaVu Sans", 18}, lines_of(kEnglishWords, 12, 60, " ", 7), 300));
  return out;
}

// A copy of `screen` with lines `changed` replaced by other text: what the next frame of an editor
// looks like after a few lines were typed.
inline Screen with_changed_lines(const Screen& screen, const Style& style, const std::vector<std::size_t>& changed,
                                 std::uint32_t seed) {
  std::vector<std::string> lines = screen.lines;
  const auto fresh = lines_of(kEnglishWords, changed.size(), 95, " ", seed);
  for (std::size_t i = 0; i < changed.size(); ++i) lines[changed[i]] = fresh[i];
  return draw(screen.name + "+changed", style, std::move(lines));
}

// Code points of `text` without white space.
inline std::u32string visible(const std::string& text) {
  std::u32string out;
  for (char32_t c : QString::fromStdString(text).toUcs4())
    if (!QChar::isSpace(c)) out.push_back(c);
  return out;
}

// 1 − (edit distance ÷ length of the truth), over the screen's text without white space.
inline double character_accuracy(const Screen& screen, const std::vector<vesk_store::archive::NewTextLine>& read) {
  std::string truth_text, read_text;
  for (const auto& l : screen.lines) truth_text += l;
  for (const auto& l : read) read_text += l.text;
  const std::u32string a = visible(truth_text), b = visible(read_text);
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return a.empty() ? 1.0 : 1.0 - static_cast<double>(prev[b.size()]) / static_cast<double>(a.size());
}

}  // namespace vesk_bench::ocr
