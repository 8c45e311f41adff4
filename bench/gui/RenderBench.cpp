// GUI-thread time and memory of rendering large directory trees into the
// Disk Analyzer page, and of selecting the deepest directory, which makes
// the rows above it. The steps are told apart by the signals the tree widget
// sends, so the rendering runs exactly as in the program.
//
//   QT_QPA_PLATFORM=offscreen tarnwick-render-bench [directories...]
//
// Times are the GUI thread's processor time; the goal is under 50 ms for a
// rendering at any size. Ends with one line per size, bytes counted per
// directory of the tree:
//   rows=N gui_ms=T bytes_per_row=B
// and two of the treemap's (TreemapBench.h).

#include <malloc.h>
#include <time.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QTreeWidgetItemIterator>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../CommandLine.h"
#include "diskanalyzer/DirInfo.h"
#include "diskanalyzer/ShownTree.h"
#include "gui/diskanalyzer/DiskAnalyzerTab.h"
#include "TreemapBench.h"

namespace {

using diskanalyzer::DirInfo;
// The GUI thread's own processor time: on a busy machine the wall clock
// mostly measures the other processes.
struct ThreadClock {
  using time_point = std::chrono::nanoseconds;
  static time_point now() {
    timespec spent;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
  }
};
using Clock = ThreadClock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

// A tree of `rows` directories, breadth first, two to nine children each and
// sizes in no order, then sorted as an analysis task hands a result over.
// Deterministic.
std::shared_ptr<const DirInfo> syntheticTree(std::size_t rows) {
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto root = std::make_unique<DirInfo>();
  root->Path = "C:\\";
  std::vector<DirInfo*> queue{root.get()};
  std::size_t made = 1;
  for (std::size_t head = 0; made < rows; ++head) {
    DirInfo* parent = queue[head];
    const std::size_t children = std::min<std::size_t>(2 + next() % 8, rows - made);
    for (std::size_t i = 0; i < children; ++i, ++made) {
      auto child = std::make_unique<DirInfo>();
      child->Path = parent->Path + (parent == root.get() ? "" : "\\") + "Folder " + std::to_string(made);
      child->Parent = parent;
      queue.push_back(child.get());
      parent->Children.push_back(std::move(child));
    }
  }
  // Leaves get a size, and one directory in fifty with subdirectories files
  // of its own, up to 4 GB, which the treemap may draw one by one; every
  // directory then holds the sum below it.
  for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
    DirInfo* dir = *it;
    if (dir->Children.empty()) {
      dir->Size = static_cast<std::int64_t>(1 + next() % (64ULL << 20));
    } else if (next() % 50 == 0) {
      dir->Size += static_cast<std::int64_t>(1 + next() % (4ULL << 30));
    }
    if (dir->Parent != nullptr) dir->Parent->Size += dir->Size;
  }
  return diskanalyzer::PrepareForShowing(std::move(root));
}

// The last directory breadth first: one of the deepest.
const DirInfo& deepestDirectory(const DirInfo& root) {
  std::vector<const DirInfo*> level{&root};
  const DirInfo* last = &root;
  while (!level.empty()) {
    last = level.back();
    std::vector<const DirInfo*> next;
    for (const DirInfo* dir : level) {
      for (const auto& child : dir->Children) next.push_back(child.get());
    }
    level.swap(next);
  }
  return *last;
}

std::size_t rowsMade(QTreeWidget* tree) {
  std::size_t rows = 0;
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) ++rows;
  return rows;
}

struct Steps {
  Clock::time_point start, cleared, added, sizing, sorted, rendered, painted;
  std::chrono::steady_clock::time_point wallStart, wallEnd;
};

// Notes when the widget reports each step of a rendering.
Steps renderAndPaint(gui::DiskAnalyzerTab& tab, const std::shared_ptr<const DirInfo>& tree) {
  Steps steps;
  QAbstractItemModel* model = tab.treeWidget->model();
  auto cleared = QObject::connect(model, &QAbstractItemModel::modelReset, [&] { steps.cleared = Clock::now(); });
  auto added = QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent) {
    if (!parent.isValid()) steps.added = Clock::now();
  });
  auto sizing =
      QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, [&] { steps.sizing = Clock::now(); });
  auto sorted = QObject::connect(model, &QAbstractItemModel::layoutChanged, [&] { steps.sorted = Clock::now(); });

  steps.wallStart = std::chrono::steady_clock::now();
  steps.start = Clock::now();
  tab.showResult(tree);
  steps.rendered = Clock::now();
  steps.wallEnd = std::chrono::steady_clock::now();
  QApplication::processEvents();  // the first paint of the visible rows
  steps.painted = Clock::now();

  for (const auto& connection : {cleared, added, sizing, sorted}) QObject::disconnect(connection);
  return steps;
}

void printSteps(const char* what, const Steps& s) {
  std::printf(
      "  %-18s clear %6.1f  add %6.1f  expand+columns %5.1f  sort %6.1f  rest %4.1f  = %6.1f ms"
      "  (+first paint %.1f; wall clock %.0f ms)\n",
      what, millisecondsBetween(s.start, s.cleared), millisecondsBetween(s.cleared, s.added),
      millisecondsBetween(s.added, s.sizing), millisecondsBetween(s.sizing, s.sorted),
      millisecondsBetween(s.sorted, s.rendered), millisecondsBetween(s.start, s.rendered),
      millisecondsBetween(s.rendered, s.painted),
      std::chrono::duration<double, std::milli>(s.wallEnd - s.wallStart).count());
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: tarnwick-render-bench [DIRECTORIES...]\n";
  if (bench::printedHelp(argc, argv, usage)) return 0;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::optional<std::uint64_t> size = bench::wholeNumber(argv[i]);
    if (!size || *size == 0) return bench::refused(usage);
    sizes.push_back(*size);
  }
  QApplication application(argc, argv);
  if (sizes.empty()) sizes = {100'000, 300'000, 1'000'000};

  gui::DiskAnalyzerServices services = gui::DiskAnalyzerServices::Real();
  services.listDrives = [] { return std::vector<std::string>{}; };  // no cache to load
  auto* tab = static_cast<gui::DiskAnalyzerTab*>(gui::NewDiskAnalyzerTab(nullptr, services));
  tab->resize(1000, 700);
  tab->show();
  QApplication::processEvents();

  std::vector<std::string> summary;
  for (std::size_t rows : sizes) {
    auto tree = syntheticTree(rows);

    const std::size_t heapBefore = heapInUse();
    Steps first = renderAndPaint(*tab, tree);
    const std::size_t heapAfter = heapInUse();
    Steps again = renderAndPaint(*tab, tree);
    const DirInfo& deepest = deepestDirectory(*tree);
    const Clock::time_point selectStart = Clock::now();
    const bool found = tab->selectNode(deepest);
    const Clock::time_point selected = Clock::now();
    QApplication::processEvents();
    const Clock::time_point selectedPainted = Clock::now();
    const std::size_t rowsForDeepest = rowsMade(tab->treeWidget);
    tab->renderTree(nullptr);
    QApplication::processEvents();

    std::printf("%zu directories:\n", rows);
    printSteps("first rendering", first);
    printSteps("same tree again", again);
    std::printf("  %-18s %.1f ms (+paint %.1f), %zu rows made in all%s\n", "select deepest",
                millisecondsBetween(selectStart, selected), millisecondsBetween(selected, selectedPainted),
                rowsForDeepest, found ? "" : " -- NOT FOUND");
    const double bytesPerRow = static_cast<double>(heapAfter - heapBefore) / static_cast<double>(rows);
    char line[128];
    std::snprintf(line, sizeof line, "rows=%zu gui_ms=%.0f bytes_per_row=%.0f", rows,
                  millisecondsBetween(first.start, first.rendered), bytesPerRow);
    summary.emplace_back(line);
    for (std::string& treemapLine : bench::runTreemapBench(*tree, rows)) summary.push_back(std::move(treemapLine));
    tab->rootData.reset();
  }
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
  delete tab;
  return 0;
}
