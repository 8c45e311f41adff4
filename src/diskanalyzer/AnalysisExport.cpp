/*
 * Writes an analysed directory tree, or any table of strings, as CSV, and the tree also as ncdu's
 * JSON. Each Write function sends its text through a JsonWriter to a sink, and the matching Save
 * function runs it with a sink that fills an atomically replaced file. Both tree exports walk with
 * a stack of their own instead of recursion, so a deep tree does not use up the call stack. Their
 * loops end early once the writer reports a failure, and the result of Finish is what the caller
 * gets.
 */
#include "diskanalyzer/AnalysisExport.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "diskanalyzer/JsonWriter.h"
#include "platform/AtomicFile.h"
#include "platform/Path.h"
#include "platform/Utf8.h"

namespace diskanalyzer {
namespace {

std::int64_t childrenSize(const DirInfo& node) {
  std::int64_t total = 0;
  for (const auto& child : node.Children) total += child->Size;
  return total;
}

// A CSV field: quoted when it holds a comma, a quote or a line break, quotes
// doubled; invalid UTF-8 bytes as U+FFFD.
void appendCsvField(JsonWriter& out, std::string_view value) {
  std::string field;
  // Whether quotes are needed is known only after the whole value has been seen, so the field is
  // built first and wrapped at the end. The value a"b becomes "a""b".
  bool quoted = false;
  for (std::size_t i = 0; i < value.size();) {
    const auto character = platform::DecodeUtf8(value.substr(i));
    if (!character.valid) {
      field += "\xEF\xBF\xBD";
    } else {
      const char c = value[i];
      if (c == ',' || c == '"' || c == '\r' || c == '\n') quoted = true;
      if (c == '"') field += '"';
      field.append(value.substr(i, character.length));
    }
    i += character.length;
  }
  out.Text(quoted ? "\"" + field + "\"" : field);
}

void appendCsvRow(JsonWriter& out, const CsvRow& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.Text(",");
    appendCsvField(out, fields[i]);
  }
  out.Text("\r\n");
}

// One decimal of a percentage, rounded, without the locale printf would use.
std::string percent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "";
  // Counting in whole tenths keeps the decimal point out of the locale's reach. For 1 of 3 the sum
  // is 333.3 + 0.5, cut to 333 and written as "33.3". The long double avoids overflowing 64 bits
  // when a large size is multiplied by 1000.
  const auto tenths = static_cast<std::int64_t>(static_cast<long double>(part) * 1000 / whole + 0.5L);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string change(const DirInfo& node, const TreeComparison* comparison) {
  if (comparison == nullptr) return "";
  // No earlier size means the directory is new, which differs from an unchanged one: that gives
  // "0", without a sign. A loss brings its own minus from to_string.
  const auto previous = comparison->PreviousSize(node);
  if (!previous) return "new";
  const std::int64_t difference = node.Size - *previous;
  return (difference > 0 ? "+" : "") + std::to_string(difference);
}

// A name as ncdu writes it: bytes as they are, but for the escapes JSON needs.
void appendNcduName(JsonWriter& out, std::string_view name) {
  std::string text = "\"";
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below. The cast keeps them as they are.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  out.Text(text + "\"");
}

platform::MaybeError saveWith(const std::string& file,
                              const std::function<platform::MaybeError(const ChunkSink&)>& write) {
  // The lambda passes the file's writer on as the sink, and an error from write goes back to
  // WriteFileAtomically.
  return platform::WriteFileAtomically(file, [&](const platform::FileWriter& writer) { return write(writer); });
}

}  // namespace

platform::MaybeError WriteCsv(const ChunkSink& sink, const DirInfo& root, const TreeComparison* comparison) {
  JsonWriter out(sink);
  out.Text("\xEF\xBB\xBFPath,Size,On disk,Share of parent,Change\r\n");
  // Each entry pairs a directory with its parent, which the share column needs. The root has none,
  // so its share stays empty.
  std::vector<std::pair<const DirInfo*, const DirInfo*>> pending{{&root, nullptr}};
  while (!pending.empty() && !out.Failed()) {
    // Copied, not referenced, because pop_back destroys the entry.
    const auto [node, parent] = pending.back();
    pending.pop_back();
    appendCsvField(out, node->Path);
    const std::string onDisk = node->OnDisk == kOnDiskUnknown ? std::string() : std::to_string(node->OnDisk);
    out.Text("," + std::to_string(node->Size) + "," + onDisk + "," + (parent ? percent(node->Size, parent->Size) : "") +
             "," + change(*node, comparison) + "\r\n");
    // Reversed, so that children come out in their own order.
    for (auto child = node->Children.end(); child != node->Children.begin();) {
      --child;
      // The last entry pushed is taken first, so a directory's whole subtree is written before its
      // next sibling. With children A and B of the root, and A1 below A, the rows are root, A, A1,
      // B.
      pending.emplace_back(child->get(), node);
    }
  }
  return out.Finish();
}

platform::MaybeError SaveCsvExport(const std::string& file, const DirInfo& root, const TreeComparison* comparison) {
  return saveWith(file, [&](const ChunkSink& sink) { return WriteCsv(sink, root, comparison); });
}

platform::MaybeError WriteCsvTable(const ChunkSink& sink, const CsvRow& header, const std::vector<CsvRow>& rows) {
  JsonWriter out(sink);
  out.Text("\xEF\xBB\xBF");
  appendCsvRow(out, header);
  for (std::size_t i = 0; i < rows.size() && !out.Failed(); ++i) appendCsvRow(out, rows[i]);
  return out.Finish();
}

platform::MaybeError SaveCsvTable(const std::string& file, const CsvRow& header, const std::vector<CsvRow>& rows) {
  return saveWith(file, [&](const ChunkSink& sink) { return WriteCsvTable(sink, header, rows); });
}

platform::MaybeError WriteNcduExport(const ChunkSink& sink, const DirInfo& root,
                                     std::chrono::system_clock::time_point analysedAt) {
  JsonWriter out(sink);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(analysedAt.time_since_epoch()).count();
  out.Text("[1,2,{\"progname\":\"tarnwick\",\"progver\":\"1.0\",\"timestamp\":" + std::to_string(seconds) + "},\n");
  // Each directory's array stays open until its last child is written.
  struct Open {
    const DirInfo* node;
    std::size_t nextChild;
  };
  std::vector<Open> open;
  // Writes a directory's opening bracket and its own entry, then puts it on the stack. The stack
  // is still empty only for the root, which is how the root gets its whole path as its name.
  const auto begin = [&](const DirInfo& node) {
    out.Text("[{\"name\":");
    appendNcduName(out, open.empty() ? std::string_view(node.Path) : platform::LastPathElement(node.Path));
    // Readers of the export add up the entries, so a directory states only what its children do
    // not account for: with a size of 100 and children of 30 and 50 it writes 20. A negative
    // remainder is written as 0.
    const std::int64_t own = node.Size - childrenSize(node);
    const std::string size = std::to_string(own < 0 ? 0 : own);
    out.Text(",\"asize\":" + size + ",\"dsize\":" + size + "}");
    open.push_back({&node, 0});
  };
  begin(root);
  while (!open.empty() && !out.Failed()) {
    auto& top = open.back();
    if (top.nextChild == top.node->Children.size()) {
      out.Text("]");
      open.pop_back();
      continue;
    }
    // nextChild moves on before begin is called, since begin pushes onto the vector and may leave
    // top dangling. child refers into the tree, not the vector, and stays valid.
    const DirInfo& child = *top.node->Children[top.nextChild++];
    out.Text(",\n");
    begin(child);
  }
  // Closes the outermost array, opened together with the header before the root.
  out.Text("]\n");
  return out.Finish();
}

platform::MaybeError SaveNcduExport(const std::string& file, const DirInfo& root,
                                    std::chrono::system_clock::time_point analysedAt) {
  return saveWith(file, [&](const ChunkSink& sink) { return WriteNcduExport(sink, root, analysedAt); });
}

}  // namespace diskanalyzer
