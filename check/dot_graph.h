// The items of previewed legacy menu files and their links, as a Graphviz
// graph: one box per item, one arrow per link, one cluster per file.
#ifndef MENUCONVERT_CHECK_DOT_GRAPH_H_
#define MENUCONVERT_CHECK_DOT_GRAPH_H_

#include <string>
#include <vector>

#include "check/menu_preview.h"

namespace menuconvert {

// Files that would not convert appear as an empty cluster.
std::string FormatDotGraph(const std::vector<MenuPreview>& previews);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_DOT_GRAPH_H_
