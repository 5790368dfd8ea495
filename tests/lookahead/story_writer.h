// The story commands of the random scenes, written beside the stage statements by a generator of
// their own (so that a writer's stage statements for a seed stay what they were): lines with and
// without a name and voices, continued lines, full-screen pages, menus of 0, 1, 8 and 9 new items
// (with and without a title, inside calls and conditions wherever the writer puts them), scene
// titles, save captions, background movies and the script bytes, and full-screen pages opened by a
// title or a save caption and pages holding two menus. The live side plays them with the
// program's own message display, menus and titles.
#pragma once
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

class StoryWriter {
 public:
  // `pages`: the full-screen pages also take the forms drawn from a stream of their own (a title or
  // a save caption right after nvl_on or nvl_newpage, two menus in one page); without them a seed
  // writes the scene it wrote before they were added.
  explicit StoryWriter(uint32_t seed, bool pages = true)
      : rng_(seed ^ 0x9E3779B9u), continue_rng_(seed ^ 0x7F4A7C15u), page_rng_(seed ^ 0x5BD1E995u), pages_(pages) {}

  // Before one stage statement: now and then a story command or two.
  void MaybeWrite(std::ostream& out) {
    if (Below(5) == 0) Write(out);
  }

  // Each opcode written, with the number of optional groups it was given.
  const std::vector<std::pair<uint32_t, int>>& Forms() const { return forms_; }
  // How many menus were written with each number of new items.
  const std::map<int, int>& MenuSizes() const { return menu_sizes_; }
  void Reset() {
    forms_.clear();
    menu_sizes_.clear();
  }

 private:
  int Below(int n) { return static_cast<int>((from_page_ ? page_rng_ : rng_)() % static_cast<uint32_t>(n)); }
  int PageBelow(int n) { return static_cast<int>(page_rng_() % static_cast<uint32_t>(n)); }
  // What `write` writes draws from the page stream, so the main stream's draws stay as they were.
  template <class Write>
  void FromPageStream(Write write) {
    from_page_ = true;
    write();
    from_page_ = false;
  }

  // Right after a page begins: now and then a scene title or a save caption, before the page's
  // first line (the page's start is then the title's snapshot, or the caption's statement).
  void PageOpening(std::ostream& out) {
    if (!pages_) return;
    switch (PageBelow(6)) {
      case 0:
      case 1: Title(out, "P" + std::to_string(PageBelow(9))); break;
      case 2:
        out << "save_caption_set \"pcap" << PageBelow(9) << "\"\n";
        Form(51, 0);
        break;
      default: break;
    }
  }
  // Where a page's two menus go, if it has them: after its first line, after its second, or one
  // after each (kNoMenus: none).
  enum PageMenus { kNoMenus, kBothAfterFirst, kBothAfterSecond, kOneAfterEach };
  PageMenus DrawPageMenus() {
    if (!pages_ || PageBelow(3) != 0) return kNoMenus;
    return static_cast<PageMenus>(1 + PageBelow(3));
  }
  // The page's menus after one of its lines: one, or two (with the page's click wait between them
  // now and then).
  void PageMenusAfter(std::ostream& out, int count) {
    FromPageStream([&] {
      Menu(out);
      if (count < 2) return;
      if (PageBelow(2) == 0) {
        out << "nvl_wait_click\n";
        Form(109, 0);
      }
      Menu(out);
    });
  }
  void Form(uint32_t op, int groups) { forms_.emplace_back(op, groups); }

  void Line(std::ostream& out, const char* text) {
    if (Below(3) == 0) out << "name \"N" << Below(3) << "\"\n";
    if (Below(4) == 0) {
      out << "voice_queue " << 1 + Below(5) << "\n";
      Form(37, 0);
    }
    out << "msg #" << 1000 + ++message_ << " \"" << text << "\"\n";
  }

  void Write(std::ostream& out) {
    switch (Below(12)) {
      case 0:
      case 1: Line(out, "s"); break;
      case 2:
        // A continued line.
        Line(out, "a");
        out << "text_continue\n";
        Form(44, 0);
        Line(out, "b");
        break;
      case 3: {
        // A full-screen page, left or kept on.
        out << "nvl_on\n";
        Form(105, 0);
        PageOpening(out);
        const PageMenus menus = DrawPageMenus();
        if (Below(3) == 0) {
          out << "nvl_center_on\n";
          Form(110, 0);
        }
        Line(out, "full one");
        if (menus == kBothAfterFirst || menus == kOneAfterEach) PageMenusAfter(out, menus == kBothAfterFirst ? 2 : 1);
        switch (Below(4)) {
          case 0:
            out << "nvl_newpage\n";
            Form(108, 0);
            PageOpening(out);
            break;
          case 1: out << "text_continue\n"; Form(44, 0); break;
          case 2: out << "nvl_center_off\n"; Form(111, 0); break;
          default: break;
        }
        Line(out, "full two");
        if (menus == kBothAfterSecond || menus == kOneAfterEach) PageMenusAfter(out, menus == kBothAfterSecond ? 2 : 1);
        if (Below(2)) {
          out << "nvl_wait_click\n";
          Form(109, 0);
        } else {
          out << "nvl_wait_click " << Below(3) << "\n";
          Form(109, 1);
        }
        if (Below(4) != 0) {
          out << "nvl_off\n";
          Form(106, 0);
        }
        break;
      }
      case 4:
      case 5: Menu(out); break;
      case 6:
        Title(out, "T" + std::to_string(Below(9)));
        break;
      case 7:
        out << "save_caption_set \"cap" << Below(9) << "\"\n";
        Form(51, 0);
        break;
      case 8:
        // Background movies with the movies off: the still, or the wait and the zero picture.
        switch (Below(4)) {
          case 0: out << "bg_movie -1\n"; Form(156, 0); break;
          case 1: out << "bg_movie 0\n"; Form(156, 0); break;
          case 2: out << "bg_movie " << 1 + Below(3) << ", " << 10 + Below(6) << "\n"; Form(156, 1); break;
          default:
            out << "bg_movie " << 1 + Below(3) << ", lit(" << 10 + Below(6) << "), mode(" << Below(3) << ")\n";
            Form(156, 2);
        }
        break;
      case 9:
        out << "state_bytes_set " << Below(256) << ", " << Below(256) << "\n";
        Form(45, 0);
        break;
      case 10:
        out << "text_clear\n";
        Form(72, 0);
        Line(out, "c");
        break;
      default:
        // A line, then a menu or a title, now and then with a continuation asked before either
        // and still pending when the item is taken or the title passed. (Drawn from a stream of
        // its own, so that the scenes written before it stay as they were.)
        Line(out, "d");
        if (continue_rng_() % 2 == 0) {
          out << "text_continue\n";
          Form(44, 0);
        }
        if (Below(2)) Menu(out);
        else {
          Title(out, "C");
        }
    }
  }

  // A scene title wherever the writer puts it, also while a transition, a slide or a glide still
  // runs: its snapshot keeps the stage as they leave it (seeds 434, 612, 690 and 724 of the first
  // writer and 110 and 225 of the opcode table's found the half-way snapshot).
  void Title(std::ostream& out, const std::string& title) {
    out << "scene_title \"" << title << "\"\n";
    Form(157, 0);
  }

  // A menu of 0, 1, 8 or 9 new items (the ninth is dropped), its items going on at the line
  // after it or past the line that follows.
  void Menu(std::ostream& out) {
    static const int kItems[] = {0, 1, 1, 8, 9};
    const int items = kItems[Below(5)];
    const int menu = ++menus_;
    for (int i = 0; i < items; ++i) {
      out << "choice_add m" << menu << (i % 2 ? "b" : "a") << ", \"i" << i << "\"\n";
      Form(2, 0);
    }
    if (Below(2)) {
      out << "choice_menu\n";
      Form(42, 0);
    } else {
      out << "choice_menu \"Q" << menu << "\"\n";
      Form(42, 1);
    }
    ++menu_sizes_[items];
    out << "m" << menu << "a:\n";
    Line(out, "after");
    out << "m" << menu << "b:\n";
  }

  std::mt19937 rng_;
  std::mt19937 continue_rng_;
  std::mt19937 page_rng_;
  bool pages_;
  bool from_page_ = false;
  std::vector<std::pair<uint32_t, int>> forms_;
  std::map<int, int> menu_sizes_;
  int message_ = 0, menus_ = 0;
};

}  // namespace velmora::test
