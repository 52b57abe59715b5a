// Markdown to an article body with cmark-gfm (tables), then heading ids from "{#id}".
#include "blog/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <mutex>
#include <stdexcept>

namespace blog {
namespace {

// "<hN>Text {#some-id}</hN>" -> "<hN id=\"some-id\">Text</hN>"; ids are lower-case letters,
// digits and hyphens only.
std::string headingIDs(std::string html) {
  for (size_t at = html.find("<h"); at != std::string::npos; at = html.find("<h", at + 1)) {
    // The bounds test comes first because the next three reads go up to at + 3. A heading that
    // already has attributes has no ">" there and is passed over.
    if (at + 3 >= html.size() || html[at + 2] < '1' || html[at + 2] > '6' || html[at + 3] != '>') continue;
    const std::string close = std::string("</h") + html[at + 2] + ">";
    size_t end = html.find(close, at);
    if (end == std::string::npos) break;
    // For "<h2>Heating {#heating}</h2>", open is 11 and end is 22, so the id is the 7 characters
    // from 14. A marker found before this heading, or not directly followed by the closing tag,
    // does not count.
    size_t open = html.rfind(" {#", end);
    if (open == std::string::npos || open < at || html[end - 1] != '}') continue;
    std::string id = html.substr(open + 3, end - 1 - (open + 3));
    bool ok = !id.empty();
    for (char c : id) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (!ok) continue;
    // Erasing comes before inserting, because the insertion nearer the front would shift open and
    // end.
    html.erase(open, end - open);
    html.insert(at + 3, " id=\"" + id + "\"");
  }
  return html;
}

}  // namespace

std::string RenderArticleMarkdown(std::string_view markdown) {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
    cmark_parser_attach_syntax_extension(parser, table);
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  // Rendering needs the parser's extension list, so the parser is freed after it.
  char* out = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
  std::string html = out ? out : "";
  if (out) cmark_get_default_mem_allocator()->free(out);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  if (html.empty()) throw std::runtime_error("blog: markdown gave no HTML");
  return headingIDs(std::move(html));
}

}  // namespace blog
