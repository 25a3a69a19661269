/*
 * Writes each file's preview as Graphviz text as soon as it arrives, keeping only a running file
 * number between calls. Creating the output already puts the graph's opening; End puts the closing
 * brace, so the text parses only once End has run.
 */
#include "check/dot_graph.h"

namespace menuconvert {
namespace {

// The inside of a Graphviz string: a text as the listing shows it, without
// its outer quotes, and with the quotes and backslashes of that form escaped
// once more.
std::string DotEscaped(std::string_view text) {
  const std::string shown = Quoted(text);
  std::string dot;
  // Starting at 1 and stopping one short drops the outer quotes; an inner \" comes out as \\\".
  for (std::size_t at = 1; at + 1 < shown.size(); ++at) {
    if (shown[at] == '"' || shown[at] == '\\') dot += '\\';
    dot += shown[at];
  }
  return dot;
}

// The file number keeps equal item numbers in different files apart: item 3 of the first file is
// f0_3.
std::string NodeName(std::size_t file, int item) {
  return "f" + std::to_string(file) + "_" + std::to_string(item);
}

std::string Cluster(std::size_t file, const MenuPreview& preview) {
  // Graphviz draws a box around a subgraph only if its name begins with "cluster".
  std::string out = "  subgraph cluster_" + std::to_string(file) + " {\n";
  out += "    label=\"" + DotEscaped(preview.name) + "\";\n";
  if (preview.assembled) {
    const int item_count = static_cast<int>(preview.items.size());
    for (int item = 0; item < item_count; ++item) {
      const ItemPreview& made = preview.items[static_cast<std::size_t>(item)];
      out += "    " + NodeName(file, item + 1) + " [label=\"" +
             std::to_string(item + 1) + " " + DotEscaped(made.key) + "\\n" +
             DotEscaped(made.text) + "\"];\n";
    }
    for (int item = 0; item < item_count; ++item) {
      for (int k = 0; k < kLinkCount; ++k) {
        const int target = preview.items[static_cast<std::size_t>(item)]
                               .links[static_cast<std::size_t>(k)];
        // Links count items from 1, as the node names do, and 0 means no link.
        if (target == 0) continue;
        out += "    " + NodeName(file, item + 1) + " -> " +
               NodeName(file, target) + " [label=\"" + std::to_string(k + 1) +
               "\"];\n";
      }
    }
  }
  return out + "  }\n";
}

class DotGraph final : public PreviewOutput {
 public:
  explicit DotGraph(TextSink& out) : out_(out) {
    out_.Put("digraph menus {\n  node [shape=box];\n");
  }
  void File(const MenuPreview& file) override {
    out_.Put(Cluster(files_++, file));
  }
  void End(const DirectoryPreview&) override { out_.Put("}\n"); }

 private:
  // Borrowed, so the sink must outlive this object.
  TextSink& out_;
  std::size_t files_ = 0;
};

}  // namespace

std::unique_ptr<PreviewOutput> DotGraphOutput(TextSink& out) {
  return std::make_unique<DotGraph>(out);
}

}  // namespace menuconvert
