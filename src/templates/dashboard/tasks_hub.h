// The tasks hub (GET /tasks): a card per step-by-step wizard with what waits for it.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct TasksHubData {
  bool IsNZ = true;
  int ArrearsCount = 0;
  int BondLodgeCount = 0;      // New Zealand only
  bool BondConnected = false;  // New Zealand only
  int ActiveTenancies = 0;
  int PropertyCount = 0;
  bool CanSign = true;  // this instance signs its PDFs (false: no signer, or a self-hosted one not linked)
};

// Cards whose wizard the site does not serve are left out; a section with no card is left out.
void TasksHubPage(Html& h, const http::RequestContext& ctx, const TasksHubData& d);

// One card. badge: "", "ready" or "needs setup". A disabled card is a greyed block, not a link,
// and shows neither the count nor a "ready" badge.
void renderTaskCard(Html& h, const http::RequestContext& ctx, std::string_view href, std::string_view title,
                    std::string_view desc, std::string_view count, std::string_view badge, bool disabled);

}  // namespace html
