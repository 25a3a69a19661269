// The items of previewed legacy menu files and their links, as a Graphviz
// graph: one box per item, one arrow per link, one cluster per file.
#ifndef MENUCONVERT_CHECK_DOT_GRAPH_H_
#define MENUCONVERT_CHECK_DOT_GRAPH_H_

#include <memory>

#include "check/check_output.h"

namespace menuconvert {

// Written to `out` cluster by cluster; files that would not convert appear
// as an empty cluster.
std::unique_ptr<PreviewOutput> DotGraphOutput(TextSink& out);

}  // namespace menuconvert

#endif  // MENUCONVERT_CHECK_DOT_GRAPH_H_
