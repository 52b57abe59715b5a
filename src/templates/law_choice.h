// The law a page about the whole account states when the account holds properties in several
// jurisdictions: the jurisdictions held, the one shown, and the chooser between them.
#pragma once
#include <string_view>
#include <vector>

#include "http/context.h"
#include "jurisdiction/config.h"
#include "templates/html.h"

namespace html {

struct LawChoice {
  std::vector<const jurisdiction::Config*> Held;  // in the records' order; never empty once resolved
  const jurisdiction::Config* Shown = nullptr;    // one of Held
};

// A row of links, one for each jurisdiction held (the one shown marked as current), each opening
// `path` with "?jurisdiction=<code>" and the fragment; nothing when only one is held.
void LawChooser(Html& h, const http::RequestContext& ctx, const LawChoice& law, std::string_view path,
                std::string_view fragment = {});

}  // namespace html
