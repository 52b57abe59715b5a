// Article bodies: Markdown (CommonMark with GitHub tables) to the HTML fragment the article page
// inserts. Raw HTML in the source is not passed through; a heading may end in "{#id}" to carry an
// id that other articles link to.
#pragma once
#include <string>
#include <string_view>

namespace blog {

std::string RenderArticleMarkdown(std::string_view markdown);

}  // namespace blog
